#pragma once

#include <QColor>
#include <QString>

#include <string>

// How a status text shows each state of an endpoint.
enum class EndpointStatus { Looking, Online, Offline };

struct StatusLook {
  const char* text;
  QColor colour;
};

inline StatusLook LookOf(EndpointStatus status) {
  switch (status) {
    case EndpointStatus::Looking:
      return {"Looking", QColor(170, 170, 170)};
    case EndpointStatus::Online:
      return {"Online", QColor(0, 255, 0)};
    case EndpointStatus::Offline:
      break;
  }
  return {"Offline", QColor(255, 0, 0)};
}

// One line of the tray tooltip: the endpoint's name, then ": Online" or ": Offline".
inline QString HintLine(const std::string& name, bool online) {
  return QString::fromStdString(name) +
         (online ? QStringLiteral(": Online") : QStringLiteral(": Offline"));
}
