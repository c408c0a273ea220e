// The tray icon's click rules alone: sequences of host reports with their times, against the
// clicks and double clicks they make and when.

#include <QTest>

#include <sstream>
#include <string>
#include <vector>

#include "platform/tray/trayclicks.h"

using platform::TrayAction;
using platform::TrayClickRules;

namespace {

constexpr std::int64_t kInterval = 400;

struct Report {
  char kind;              // P(ress), R(elease), D (the host's double click), A(ctivate)
  std::int64_t happened;  // when the user did it
  std::int64_t handled;   // when the program got to it
};

// Plays "P0 R80 D200" (press, release, host double click at those milliseconds) through the
// rules as TrayIcon feeds them, and returns what ran when: "C400 D200" (click at 400, double
// click at 200). "P300@2000" happened at 300 and was handled at 2000: the program was busy
// (a probe) from the first report of such a run until then, and the reports of one run with the
// same @ time are handled together, at one pump. While the program is free the expiry timer
// fires at its deadline; at a pump the expiry is seen after all the pump's reports.
std::string Play(const std::string& events,
                 TrayClickRules::ActivateMeans means = TrayClickRules::ActivateMeans::Click) {
  std::vector<Report> reports;
  std::istringstream in(events);
  std::string ev;
  while (in >> ev) {
    const std::size_t at = ev.find('@');
    const std::int64_t happened = std::stoll(ev.substr(1, at - 1));
    const std::int64_t handled = at == std::string::npos ? happened : std::stoll(ev.substr(at + 1));
    reports.push_back({ev[0], happened, handled});
  }
  TrayClickRules rules(kInterval);
  rules.SetActivateMeans(means);
  std::ostringstream out;
  auto note = [&out](TrayAction a, std::int64_t t) {
    if (a == TrayAction::Click) out << (out.tellp() > 0 ? " " : "") << 'C' << t;
    if (a == TrayAction::DoubleClick) out << (out.tellp() > 0 ? " " : "") << 'D' << t;
  };
  // The program is free until `until`: the expiry timer fires at each deadline before it.
  auto freeUntil = [&](std::int64_t until) {
    while (auto due = rules.Deadline()) {
      if (*due >= until) break;
      note(rules.Expire(*due), *due);
    }
  };
  for (std::size_t i = 0; i < reports.size();) {
    const std::int64_t pump = reports[i].handled;
    freeUntil(reports[i].happened);
    for (; i < reports.size() && reports[i].handled == pump; ++i) {
      const Report& r = reports[i];
      switch (r.kind) {
        case 'P':
          note(rules.Press(r.happened), pump);
          break;
        case 'R':
          note(rules.Release(r.happened), pump);
          break;
        case 'D':
          note(rules.DoubleClick(r.happened), pump);
          break;
        case 'A':
          note(rules.Activate(r.happened), pump);
          break;
        default:
          QTest::qFail("bad report", __FILE__, __LINE__);
      }
    }
    if (auto due = rules.Deadline(); due && *due <= pump) note(rules.Expire(pump), pump);
  }
  freeUntil(INT64_MAX);
  return out.str();
}

}  // namespace

class TrayClicksTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sequences_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("actions");
    // An XEmbed tray reports press, release and the second press of a double click; a
    // StatusNotifierItem host one Activate per click, played as a press and release at once.
    QTest::newRow("single, XEmbed") << "P0 R90"
                                    << "C400";
    QTest::newRow("single, StatusNotifierItem") << "P0 R0"
                                                << "C400";
    QTest::newRow("double, XEmbed") << "P0 R80 D200 R260"
                                    << "D200";
    QTest::newRow("double, two Activates") << "P0 R0 P250 R250"
                                           << "D250";
    QTest::newRow("two Activates just too far apart") << "P0 R0 P400 R400"
                                                      << "C400 C800";
    QTest::newRow("slow double, XEmbed") << "P0 R80 P450 R520"
                                         << "C400 C850";
    QTest::newRow("slow double, StatusNotifierItem") << "P0 R0 P700 R700"
                                                     << "C400 C1100";
    QTest::newRow("held past the interval: at the release") << "P0 R1000"
                                                            << "C1000";
    QTest::newRow("released as the interval ends") << "P0 R400"
                                                   << "C400";
    QTest::newRow("held, never released") << "P0"
                                          << "";
    QTest::newRow("held, then pressed again") << "P0 P900 R950"
                                              << "C1300";
    QTest::newRow("triple Activate: a double, then a single") << "P0 R0 P200 R200 P300 R300"
                                                              << "D200 C700";
    QTest::newRow("host double after two Activates counts once") << "P0 R0 P200 R200 D210"
                                                                 << "D200";
    QTest::newRow("two doubles in a row, XEmbed") << "P0 R50 D150 R200 P600 R650 D750 R800"
                                                  << "D150 D750";
    QTest::newRow("host double alone") << "D100"
                                       << "D100";
    QTest::newRow("release without a press") << "R100"
                                             << "";
    QTest::newRow("held past the interval, then a single click") << "P0 R1000 P1100 R1150"
                                                                 << "C1000 C1500";
    // Reports that waited while a probe held the program: the times they happened decide.
    QTest::newRow("single, handled late") << "P0@2000 R80@2000"
                                          << "C2000";
    QTest::newRow("double, handled late") << "P0@2000 R80@2000 P200@2000 D200@2000 R260@2000"
                                          << "D2000";
    QTest::newRow("two singles 1 s apart, handled together")
        << "P0@2500 R80@2500 P1000@2500 R1080@2500"
        << "C2500 C2500";
    QTest::newRow("two Activates just too far apart, handled together")
        << "P0@1000 R0@1000 P400@1000 R400@1000"
        << "C1000 C1000";
    QTest::newRow("held past the interval, then a second press, handled together")
        << "P0@3000 R1000@3000 P1100@3000 R1150@3000"
        << "C3000 C3000";
    QTest::newRow("click seen, its second press waited: a double") << "P0 R80 P300@2000 R380@2000"
                                                                   << "D2000";
    QTest::newRow("click seen, a press after its time waited") << "P0 R80 P500@2000 R580@2000"
                                                               << "C400 C2000";
  }
  void sequences() {
    QFETCH(QString, events);
    QFETCH(QString, actions);
    QCOMPARE(QString::fromStdString(Play(events.toStdString())), actions);
  }

  // Activate calls of a StatusNotifierItem host: on most hosts one per click; on GNOME Shell's
  // AppIndicator extension one per double click (a single click opens the shell's menu and sends
  // nothing).
  void activates_data() {
    QTest::addColumn<bool>("gnome");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("actions");
    QTest::newRow("single") << false << "A0"
                            << "C400";
    QTest::newRow("double: two Activates") << false << "A0 A90"
                                           << "D90";
    QTest::newRow("two singles") << false << "A0 A500"
                                 << "C400 C900";
    QTest::newRow("two Activates that waited, handled together") << false << "A0@900 A600@900"
                                                                 << "C900 C1000";
    QTest::newRow("GNOME: a double click at once") << true << "A90"
                                                   << "D90";
    QTest::newRow("GNOME: two double clicks in a row") << true << "A90 A600"
                                                       << "D90 D600";
    QTest::newRow("GNOME: one double click reported twice") << true << "A90 A180"
                                                            << "D90";
    QTest::newRow("GNOME: reported twice, then another") << true << "A90 A180 A500"
                                                         << "D90 D500";
    QTest::newRow("GNOME: a double click that waited") << true << "A90@2000"
                                                       << "D2000";
    QTest::newRow("GNOME: never a single click") << true << "A0 A1000 A5000"
                                                 << "D0 D1000 D5000";
  }
  void activates() {
    QFETCH(bool, gnome);
    QFETCH(QString, events);
    QFETCH(QString, actions);
    const auto means =
        gnome ? TrayClickRules::ActivateMeans::DoubleClick : TrayClickRules::ActivateMeans::Click;
    QCOMPARE(QString::fromStdString(Play(events.toStdString(), means)), actions);
  }

  // A host that changes under a click held back: the double click the new host sends drops it.
  void hostChangesUnderAHeldClick() {
    TrayClickRules rules(kInterval);
    QVERIFY(rules.Activate(0) == TrayAction::None);
    rules.SetActivateMeans(TrayClickRules::ActivateMeans::DoubleClick);
    QVERIFY(rules.Activate(100) == TrayAction::DoubleClick);
    QVERIFY(!rules.Deadline());
    QVERIFY(rules.Expire(400) == TrayAction::None);
  }

  void deadlineOnlyWhileAClickWaits() {
    TrayClickRules rules(kInterval);
    QVERIFY(!rules.Deadline());
    rules.Press(1000);
    QVERIFY(!rules.Deadline());  // held: the release decides
    rules.Release(1100);
    QCOMPARE(rules.Deadline().value_or(-1), 1400);
    QVERIFY(rules.Expire(1399) == TrayAction::None);  // a timer that fires early runs nothing
    QVERIFY(rules.Expire(1400) == TrayAction::Click);
    QVERIFY(!rules.Deadline());
  }
};

QTEST_APPLESS_MAIN(TrayClicksTest)
#include "test_trayclicks.moc"
