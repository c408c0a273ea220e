#pragma once

#include <QColor>
#include <QString>

#include <string>

#include "platform/translation/translations.h"

// How a status text shows each state of an endpoint.
enum class EndpointStatus { Looking, Online, Offline };

struct StatusLook {
  QString text;
  QColor colour;
};

inline StatusLook LookOf(EndpointStatus status) {
  using platform::Translate;
  switch (status) {
    case EndpointStatus::Looking:
      //: The state of an endpoint while the program tries to connect to it, in the status
      //: window's status column: 48 pixels at most ("Looking" takes 43).
      return {Translate("Status", "Looking"), QColor(170, 170, 170)};
    case EndpointStatus::Online:
      //: The endpoint accepts connections; in the status window's status column: 48 pixels
      //: at most ("Online" takes 35).
      return {Translate("Status", "Online"), QColor(0, 255, 0)};
    case EndpointStatus::Offline:
      break;
  }
  //: The endpoint does not accept connections; in the status window's status column: 48
  //: pixels at most ("Offline" takes 36).
  return {Translate("Status", "Offline"), QColor(255, 0, 0)};
}

// One line of the tray tooltip and of --check: the endpoint's name, then ": Online" or
// ": Offline".
inline QString HintLine(const std::string& name, bool online) {
  const QString shown = QString::fromStdString(name);
  //: A line of the tray icon's tooltip and of ombrivo --check: %1 is the endpoint's name.
  if (online) return platform::Translate("Status", "%1: Online").arg(shown);
  //: A line of the tray icon's tooltip and of ombrivo --check: %1 is the endpoint's name.
  return platform::Translate("Status", "%1: Offline").arg(shown);
}
