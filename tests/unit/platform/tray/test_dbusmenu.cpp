// The menu exported over DBusMenu, as a caller on the bus gets it: layouts at every depth, the
// properties of entries asked for once or many times, errors for what does not exist, the
// pictures encoded once, and LayoutUpdated after each change.

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <QThread>

#include <dlfcn.h>
#include <signal.h>

#include <climits>
#include <memory>

#include "platform/tray/dbusmenu.h"
#include "platform/tray/dbusreading.h"
#include "support/privatebus.h"

using platform::DBusMenuExporter;
using platform::DBusMenuItem;
using platform::DBusMenuNode;
using platform::DBusReading;

namespace {

// A picture that counts how often it is drawn.
class CountingEngine : public QIconEngine {
 public:
  explicit CountingEngine(std::shared_ptr<int> drawn) : drawn_(std::move(drawn)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->fillRect(rect, Qt::darkGreen);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    ++*drawn_;
    QPixmap picture(size);
    picture.fill(Qt::darkGreen);
    return picture;
  }
  QIconEngine* clone() const override { return new CountingEngine(drawn_); }

 private:
  std::shared_ptr<int> drawn_;
};

template <typename T>
T Demarshalled(const QVariant& v) {
  T value{};
  QDBusMetaType::demarshall(qvariant_cast<QDBusArgument>(v), QMetaType::fromType<T>(), &value);
  return value;
}

// "id:label" of a node and its children, children in brackets: "0[1:A 2:B[3:C]]".
QString Tree(const DBusMenuNode& node) {
  QString text = QString::number(node.id);
  const QString label = node.properties.value(QStringLiteral("label")).toString();
  if (!label.isEmpty()) text += u':' + label;
  QStringList children;
  for (const DBusMenuNode& child : node.children) children << Tree(child);
  if (!children.isEmpty()) text += u'[' + children.join(u' ') + u']';
  return text;
}

QList<int> Ids(const QList<DBusMenuItem>& items) {
  QList<int> ids;
  for (const DBusMenuItem& item : items) ids << item.id;
  return ids;
}

}  // namespace

class DBusMenuTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(!bus_.Address().isEmpty(), "dbus-daemon did not start");
    const QString address = QString::fromUtf8(bus_.Address());
    server_ = QDBusConnection::connectToBus(address, QStringLiteral("server"));
    client_ = QDBusConnection::connectToBus(address, QStringLiteral("client"));
    QVERIFY(server_.isConnected() && client_.isConnected());
  }
  void cleanupTestCase() {
    // Qt closes a connection on its D-Bus thread once the last handle to it is gone, and one
    // left with the unanswered calls of congested() takes a while (some 170 ms): a connection
    // still closing when the application ends crashes in Qt's timers. So the handles go now,
    // and a new connection, made on that thread after the closing ones, waits for them.
    server_ = client_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    QDBusConnection::connectToBus(QString::fromUtf8(bus_.Address()), QStringLiteral("closed"));
    QDBusConnection::disconnectFromBus(QStringLiteral("closed"));
  }

  // The menu: 1 "&Show", 2 a separator, 3 "Links" with 4 "Forum_1" and 5 "Wiki", 6 "Quit";
  // every entry but the separator with a picture of its own.
  void init() {
    // Whatever a caller sends, nothing is printed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    drawn_ = std::make_shared<int>(0);
    menu_ = std::make_unique<QMenu>();
    const auto picture = [this] { return QIcon(new CountingEngine(drawn_)); };
    const auto add = [&picture](QMenu* menu, const QString& text) {
      QAction* action = menu->addAction(picture(), text);
      action->setIconVisibleInMenu(true);
      return action;
    };
    add(menu_.get(), QStringLiteral("&Show"));
    menu_->addSeparator();
    QMenu* links = menu_->addMenu(picture(), QStringLiteral("Links"));
    links->menuAction()->setIconVisibleInMenu(true);
    add(links, QStringLiteral("Forum_1"));
    wiki_ = add(links, QStringLiteral("Wiki"));
    add(menu_.get(), QStringLiteral("Quit"));
    exporter_ =
        std::make_unique<DBusMenuExporter>(menu_.get(), server_, QStringLiteral("/MenuBar"));
  }
  void cleanup() {
    exporter_.reset();
    menu_.reset();
  }

  void layout_data() {
    QTest::addColumn<int>("parent");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("tree");
    const QString all = "0[1:_Show 2 3:Links[4:Forum__1 5:Wiki] 6:Quit]";
    QTest::newRow("whole menu") << 0 << -1 << all;
    QTest::newRow("lowest depth: the whole menu") << 0 << INT_MIN << all;
    QTest::newRow("highest depth") << 0 << INT_MAX << all;
    QTest::newRow("depth 0: the entry alone") << 0 << 0 << "0";
    QTest::newRow("depth 1: its children") << 0 << 1 << "0[1:_Show 2 3:Links 6:Quit]";
    QTest::newRow("a submenu") << 3 << -1 << "3:Links[4:Forum__1 5:Wiki]";
    QTest::newRow("an entry without children") << 5 << -1 << "5:Wiki";
  }
  void layout() {
    QFETCH(int, parent);
    QFETCH(int, depth);
    QFETCH(QString, tree);
    const QDBusMessage reply = Call("GetLayout", {parent, depth, QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).toUInt(), 1u);  // the revision
    const auto node = Demarshalled<DBusMenuNode>(reply.arguments().value(1));
    QCOMPARE(Tree(node), tree);
  }

  void layoutOfTheNamedProperties() {
    const QDBusMessage reply = Call("GetLayout", {3, -1, QStringList{"label", "no-such-thing"}});
    const auto node = Demarshalled<DBusMenuNode>(reply.arguments().value(1));
    QCOMPARE(node.properties.keys(), QStringList{"label"});
    QCOMPARE(node.children.size(), 2);
    for (const DBusMenuNode& child : node.children)
      QCOMPARE(child.properties.keys(), QStringList{"label"});
  }

  // Asked for with the same ids again and again, in any order, among ids that are not there:
  // each entry once, in the order first asked for. No ids: every entry.
  void groupProperties_data() {
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("answered");
    QTest::newRow("some") << QList<int>{5, 1} << QList<int>{5, 1};
    QTest::newRow("repeated") << QList<int>{3, 3, 1, 3, 0, 1} << QList<int>{3, 1, 0};
    QTest::newRow("unknown among them")
        << QList<int>{-1, 99, 2, INT_MAX, INT_MIN, 7} << QList<int>{2};
    QTest::newRow("none: all") << QList<int>{} << QList<int>{0, 1, 2, 3, 4, 5, 6};
    QList<int> many;
    for (int i = 0; i < platform::DBusMenuIds::MaxIds; ++i) many << 6 - i % 7;
    QTest::newRow("as many as may be asked for") << many << QList<int>{6, 5, 4, 3, 2, 1, 0};
  }
  void groupProperties() {
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, answered);
    const QDBusMessage reply =
        Call("GetGroupProperties", {QVariant::fromValue(ids), QStringList()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const auto items = Demarshalled<QList<DBusMenuItem>>(reply.arguments().value(0));
    QCOMPARE(Ids(items), answered);
    for (const DBusMenuItem& item : items)
      QCOMPARE(item.properties, exporter_->Properties(item.id));
  }

  void groupPropertiesOfTheNamedProperties() {
    const QDBusMessage reply =
        Call("GetGroupProperties", {QVariant::fromValue(QList<int>{1, 2}), QStringList{"type"}});
    const auto items = Demarshalled<QList<DBusMenuItem>>(reply.arguments().value(0));
    QCOMPARE(Ids(items), (QList<int>{1, 2}));
    QVERIFY(items[0].properties.isEmpty());  // a standard entry: the default, not sent
    QCOMPARE(items[1].properties, (QVariantMap{{"type", "separator"}}));
  }

  // What does not exist is an error, answered at once; so is a list of ids longer than any menu
  // needs, which is not read to its end.
  void refused_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QList<int> tooMany(platform::DBusMenuIds::MaxIds + 1, 1);
    QTest::newRow("GetProperty of an unknown id") << "GetProperty" << QVariantList{42, "label"};
    QTest::newRow("GetProperty of an unknown name") << "GetProperty" << QVariantList{1, "lable"};
    QTest::newRow("GetLayout of an unknown id")
        << "GetLayout" << QVariantList{-7, -1, QStringList()};
    QTest::newRow("GetGroupProperties of too many ids")
        << "GetGroupProperties" << QVariantList{QVariant::fromValue(tooMany), QStringList()};
    QTest::newRow("AboutToShowGroup of too many ids")
        << "AboutToShowGroup" << QVariantList{QVariant::fromValue(tooMany)};
  }
  void refused() {
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = Call(method, args);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    QVERIFY(clock.elapsed() < 2000);
  }

  // A property an entry does not send has the protocol's default.
  void property_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("label") << 4 << "label" << QVariant("Forum__1");
    QTest::newRow("type of a separator") << 2 << "type" << QVariant("separator");
    QTest::newRow("type of a standard entry") << 1 << "type" << QVariant("standard");
    QTest::newRow("submenu") << 3 << "children-display" << QVariant("submenu");
    QTest::newRow("no submenu") << 1 << "children-display" << QVariant("");
    QTest::newRow("toggle-state") << 1 << "toggle-state" << QVariant(-1);
    QTest::newRow("the menu itself") << 0 << "visible" << QVariant(true);
  }
  void property() {
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    const QDBusMessage reply = Call("GetProperty", {id, name});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant(), value);
  }

  // Each picture is drawn and encoded once, however often it is asked for and whatever else
  // of its entry changes.
  void picturesEncodedOnce() {
    for (int i = 0; i < 3; ++i) {
      Call("GetLayout", {0, -1, QStringList()});
      Call("GetGroupProperties", {QVariant::fromValue(QList<int>{1, 1, 4}), QStringList()});
      Call("GetProperty", {5, "icon-data"});
    }
    QCOMPARE(*drawn_, 5);
    const QByteArray png = exporter_->Properties(5).value("icon-data").toByteArray();
    QVERIFY(png.startsWith("\x89PNG"));
    wiki_->setText(QStringLiteral("Wiki 2"));
    QCOMPARE(exporter_->Properties(5).value("icon-data").toByteArray(), png);
    QCOMPARE(*drawn_, 5);
  }

  // While the bus takes nothing of what the connection sends, the answers stop once it holds
  // more than its backlog; the calls held with the connection's reading are let go meanwhile.
  void congested() {
    DBusReading reading(server_);
    exporter_->SetReading(&reading);
    using OutgoingSize = long (*)(void*);
    const auto outgoing =
        reinterpret_cast<OutgoingSize>(dlsym(RTLD_DEFAULT, "dbus_connection_get_outgoing_size"));
    QVERIFY(outgoing != nullptr);
    QDBusMessage layout =
        QDBusMessage::createMethodCall(server_.baseService(), QStringLiteral("/MenuBar"),
                                       QStringLiteral("com.canonical.dbusmenu"), "GetLayout");
    layout << 0 << -1 << QStringList();
    // Calls that have come in (13 MB of answers), while this thread is busy and the bus stops.
    // They wait longer than the whole test takes: a sanitizer build needs more than 15 s to
    // fill the backlog, and an answer must not be lost to the caller's own time-out.
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < 10000; ++i) calls << client_.asyncCall(layout, 300000);
    QThread::sleep(1);
    QCOMPARE(::kill(static_cast<pid_t>(bus_.Pid()), SIGSTOP), 0);
    const auto waiting = [&] { return outgoing(server_.internalPointer()); };
    const bool backlog =
        QTest::qWaitFor([&] { return waiting() > DBusReading::SendBacklog; }, 20000);
    QTest::qWait(500);  // the rest answered, or not
    const long held = waiting();
    QCOMPARE(::kill(static_cast<pid_t>(bus_.Pid()), SIGCONT), 0);
    QVERIFY(backlog);
    QVERIFY2(held < DBusReading::SendBacklog + 256 * 1024, qPrintable(QString::number(held)));
    // What was answered arrives, until a second passes without an answer; the rest of the
    // calls hear nothing.
    const auto answeredSoFar = [&] {
      return std::count_if(calls.begin(), calls.end(), [](const QDBusPendingCall& c) {
        return c.isFinished() && c.reply().type() == QDBusMessage::ReplyMessage;
      });
    };
    long answered = -1;
    for (long now = 0; now != answered;) {
      answered = now;
      QTest::qWait(1000);
      now = answeredSoFar();
    }
    QVERIFY(std::none_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) {
      return c.isFinished() && c.reply().type() != QDBusMessage::ReplyMessage;
    }));
    QVERIFY2(answered > 1000 && answered < 9000, qPrintable(QString::number(answered)));
    QCOMPARE(Call("GetLayout", {0, -1, QStringList()}).type(), QDBusMessage::ReplyMessage);
  }

  // Each change of an entry, and of the way captions are written, is announced with a new
  // revision, and the layout then has it.
  void layoutUpdated() {
    QSignalSpy updated(exporter_.get(), &DBusMenuExporter::LayoutUpdated);
    const auto labels = [this] {
      const QDBusMessage reply = Call("GetLayout", {0, -1, QStringList{"label"}});
      return QString::number(reply.arguments().value(0).toUInt()) + " " +
             Tree(Demarshalled<DBusMenuNode>(reply.arguments().value(1)));
    };
    QCOMPARE(labels(), "1 0[1:_Show 2 3:Links[4:Forum__1 5:Wiki] 6:Quit]");
    exporter_->SetGnomeShellLabels(true);
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated[0][0].toUInt(), 2u);
    QCOMPARE(labels(), "2 0[1:Show 2 3:Links[4:_Forum_1 5:Wiki] 6:Quit]");
    exporter_->SetGnomeShellLabels(true);  // no change
    QCOMPARE(updated.size(), 1);
    wiki_->setText(QStringLiteral("Wiki && more"));
    QCOMPARE(updated.size(), 2);
    QCOMPARE(labels(), "3 0[1:Show 2 3:Links[4:_Forum_1 5:Wiki & more] 6:Quit]");
    exporter_->SetGnomeShellLabels(false);
    QCOMPARE(updated.size(), 3);
    QCOMPARE(labels(), "4 0[1:_Show 2 3:Links[4:Forum__1 5:Wiki & more] 6:Quit]");
  }

 private:
  QDBusMessage Call(const QString& method, const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(server_.baseService(), QStringLiteral("/MenuBar"),
                                       QStringLiteral("com.canonical.dbusmenu"), method);
    call.setArguments(args);
    // Answered on this thread, which runs its events meanwhile.
    return client_.call(call, QDBus::BlockWithGui, 5000);
  }

  testsupport::PrivateBus bus_;
  QDBusConnection server_{QString()};
  QDBusConnection client_{QString()};
  std::shared_ptr<int> drawn_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<DBusMenuExporter> exporter_;
  QAction* wiki_ = nullptr;
};

QTEST_MAIN(DBusMenuTest)
#include "test_dbusmenu.moc"
