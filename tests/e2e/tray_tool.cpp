// Helpers for the tray tests:
//   tray_tool listen SECONDS PORTFILE COUNTFILE [GOFILE]
//       accept and close connections on a free port of 127.0.0.1, written to PORTFILE once
//       bound; after each connection COUNTFILE holds how many there were; stops after SECONDS.
//       With GOFILE the port refuses connections (bound, not listening) until GOFILE exists;
//       then it listens and removes GOFILE to say so
//   tray_tool item                 the StatusNotifierItem registered with the watcher on the
//                                  session bus ("service/path"), empty when there is none
//   tray_tool tooltip              the item's tooltip text
//   tray_tool icon                 "colour" or "grey": the item's largest icon picture
//   tray_tool icon-sizes           the sizes of the item's icon pictures, e.g. "16 22 24"
//   tray_tool title                the item's title
//   tray_tool activate N GAP_MS    call the item's Activate N times, GAP_MS apart
//   tray_tool menu                 the item's DBusMenu tree, one "label|type|icon" line per
//                                  entry, entries of a submenu indented by two blanks
//   tray_tool click LABEL [GOFILE] send "clicked" to the menu entry with that label; with GOFILE,
//                                  read the menu first, print "ready", and send it once GOFILE
//                                  exists (at most a minute later), printing "sent" then
//   tray_tool watcher SECONDS      own org.kde.StatusNotifierWatcher on the session bus and say a
//                                  host is registered, with no host behind it; print "ready"
//                                  once the name is owned; stop after SECONDS
//   tray_tool flood SECONDS RATE IDS
//                                  call the item's menu RATE times a second for SECONDS without
//                                  waiting for the answers, GetGroupProperties with IDS ids and
//                                  GetLayout of the whole menu in turn; print how many calls
//                                  were sent, how many answered by 3 s after the last and how
//                                  many of those answers were errors: "sent N answered M errors E"
//   tray_tool ping MS              Ping the item's connection; print how long its answer took in
//                                  milliseconds, or "none" after MS

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Pixmap {
  int w = 0, h = 0;
  QByteArray argb;  // network byte order
};
struct ToolTip {
  QString icon;
  QList<Pixmap> pixmaps;
  QString title, text;
};
struct MenuNode {
  int id = 0;
  QVariantMap props;
  QList<MenuNode> children;
};

const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p) {
  a.beginStructure();
  a >> p.w >> p.h >> p.argb;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p) {
  a.beginStructure();
  a << p.w << p.h << p.argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
  a.beginStructure();
  a >> t.icon >> t.pixmaps >> t.title >> t.text;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
  a.beginStructure();
  a << t.icon << t.pixmaps << t.title << t.text;
  a.endStructure();
  return a;
}

MenuNode ReadNode(const QDBusArgument& a) {
  MenuNode n;
  a.beginStructure();
  a >> n.id >> n.props;
  a.beginArray();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
    n.children << ReadNode(v.variant().value<QDBusArgument>());
  }
  a.endArray();
  a.endStructure();
  return n;
}

const char* kItemIface = "org.kde.StatusNotifierItem";

QDBusConnection Bus() {
  return QDBusConnection::sessionBus();
}

std::optional<QDBusVariant> Property(const QString& service, const QString& path,
                                     const QString& iface, const QString& name) {
  QDBusMessage m =
      QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
  m << iface << name;
  const QDBusMessage r = Bus().call(m, QDBus::Block, 3000);
  if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return std::nullopt;
  return r.arguments().front().value<QDBusVariant>();
}

// "service/path" of the first registered item.
QString Item() {
  const auto v = Property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                          "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
  if (!v) return {};
  const QStringList items = v->variant().toStringList();
  return items.isEmpty() ? QString() : items.front();
}

bool SplitItem(QString* service, QString* path) {
  const QString item = Item();
  const int slash = item.indexOf('/');
  if (slash <= 0) return false;
  *service = item.left(slash);
  // GNOME's AppIndicator extension lists its items as "service@/path".
  if (service->endsWith('@')) service->chop(1);
  *path = item.mid(slash);
  return true;
}

QString Describe(const QList<Pixmap>& pixmaps) {
  const Pixmap* best = nullptr;
  for (const Pixmap& p : pixmaps)
    if (best == nullptr || p.w > best->w) best = &p;
  if (best == nullptr) return "none";
  // ARGB in network byte order by the protocol; some senders put the alpha last. The pictures
  // are either opaque or transparent, so the alpha byte is the one that is always 0 or 255.
  const auto* data = reinterpret_cast<const unsigned char*>(best->argb.constData());
  const int n = static_cast<int>(best->argb.size()) / 4;
  bool alphaFirst = true;
  for (int i = 0; i < n; ++i) alphaFirst = alphaFirst && (data[4 * i] == 0 || data[4 * i] == 255);
  int saturation = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned char* px = data + 4 * i;
    if (px[alphaFirst ? 0 : 3] < 128) continue;  // transparent
    const unsigned char* rgb = alphaFirst ? px + 1 : px;
    const int hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});
    if (hi > 0) saturation = std::max(saturation, 255 * (hi - lo) / hi);
  }
  return saturation > 80 ? "colour" : "grey";
}

void PrintMenu(const MenuNode& n, const QString& indent, FILE* out) {
  for (const MenuNode& c : n.children) {
    const QString type = c.props.value("type", "standard").toString();
    const bool icon = c.props.contains("icon-data") || c.props.contains("icon-name");
    std::fprintf(out, "%s\n",
                 qPrintable(indent + c.props.value("label").toString() + "|" + type + "|" +
                            (icon ? "icon" : "")));
    if (!c.children.isEmpty()) PrintMenu(c, indent + "  ", out);
  }
}

// The item's service and menu path.
bool MenuPath(QString* service, QString* menuPath) {
  QString path;
  if (!SplitItem(service, &path)) return false;
  const auto v = Property(*service, path, kItemIface, "Menu");
  if (!v) return false;
  *menuPath = v->variant().value<QDBusObjectPath>().path();
  return true;
}

std::optional<MenuNode> Menu(QString* service) {
  QString mp;
  if (!MenuPath(service, &mp)) return std::nullopt;
  QDBusMessage m =
      QDBusMessage::createMethodCall(*service, mp, "com.canonical.dbusmenu", "GetLayout");
  m << 0 << -1 << QStringList{};
  const QDBusMessage r = Bus().call(m, QDBus::Block, 3000);
  if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() < 2) return std::nullopt;
  MenuNode root = ReadNode(r.arguments().at(1).value<QDBusArgument>());
  root.props["path"] = mp;
  return root;
}

const MenuNode* Find(const MenuNode& n, const QString& label) {
  for (const MenuNode& c : n.children) {
    if (c.props.value("label").toString() == label) return &c;
    if (const MenuNode* f = Find(c, label)) return f;
  }
  return nullptr;
}

void WriteFile(const QString& file, const QByteArray& text) {
  QFile f(file + ".new");
  if (f.open(QIODevice::WriteOnly)) f.write(text);
  f.close();
  QFile::remove(file);
  f.rename(file);
}

// A StatusNotifierWatcher that says a host is registered and takes every item's registration.
class FakeWatcher : public QDBusVirtualObject {
 public:
  QString introspect(const QString& /*path*/) const override {
    return R"(<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface>
)";
  }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.member() == "Get" || m.member() == "GetAll") {
      const QVariant registered = QVariant::fromValue(QDBusVariant(true));
      if (m.member() == "Get") {
        bus.send(m.createReply(registered));
      } else {
        bus.send(m.createReply(QVariantMap{{"IsStatusNotifierHostRegistered", true},
                                           {"RegisteredStatusNotifierItems", QStringList{}},
                                           {"ProtocolVersion", 0}}));
      }
      return true;
    }
    if (m.member() == "RegisterStatusNotifierItem" || m.member() == "RegisterStatusNotifierHost") {
      bus.send(m.createReply());
      return true;
    }
    return false;
  }
};

int Flood(int seconds, int rate, int ids) {
  QString service, menuPath;
  if (!MenuPath(&service, &menuPath)) return 1;
  QList<int> idList;
  for (int i = 0; i < ids; ++i) idList << i % 40;
  QDBusMessage group = QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu",
                                                      "GetGroupProperties");
  group << QVariant::fromValue(idList) << QStringList{};
  QDBusMessage layout =
      QDBusMessage::createMethodCall(service, menuPath, "com.canonical.dbusmenu", "GetLayout");
  layout << 0 << -1 << QStringList{};
  int sent = 0, answered = 0, errors = 0;
  QElapsedTimer clock;
  clock.start();
  const qint64 end = seconds * 1000LL;
  while (clock.elapsed() < end) {
    const qint64 due = clock.elapsed() * rate / 1000;
    for (; sent < due; ++sent) {
      // Answers are counted as they come, in the event loop; none is waited for.
      auto* w = new QDBusPendingCallWatcher(Bus().asyncCall(sent % 2 ? layout : group, 60000));
      QObject::connect(w, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* c) {
        ++answered;
        errors += c->isError();
        c->deleteLater();
      });
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QThread::msleep(1);
  }
  // The answers still on their way, for a few seconds more.
  while (answered < sent && clock.elapsed() < end + 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::printf("sent %d answered %d errors %d\n", sent, answered, errors);
  return 0;
}

// How long the item's connection takes to answer a Ping, or nothing within `ms`.
int Ping(int ms) {
  QString service, path;
  if (!SplitItem(&service, &path)) return 1;
  QElapsedTimer clock;
  clock.start();
  const QDBusMessage r =
      Bus().call(QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Peer", "Ping"),
                 QDBus::Block, ms);
  if (r.type() != QDBusMessage::ReplyMessage) {
    std::printf("none\n");
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  return 0;
}

int Watcher(int seconds) {
  FakeWatcher watcher;
  if (!Bus().registerVirtualObject("/StatusNotifierWatcher", &watcher) ||
      !Bus().registerService("org.kde.StatusNotifierWatcher"))
    return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
  return QCoreApplication::exec();
}

int Listen(int seconds, const QString& portFile, const QString& countFile, const QString& goFile) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("bind");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  const qint64 end = seconds * 1000LL;
  WriteFile(countFile, "0\n");
  WriteFile(portFile, QByteArray::number(ntohs(addr.sin_port)) + "\n");
  // Bound but not listening, the port refuses connections and stays ours.
  while (!goFile.isEmpty() && !QFile::exists(goFile) && clock.elapsed() < end) QThread::msleep(20);
  if (::listen(fd, 16) != 0) {
    std::perror("listen");
    return 1;
  }
  if (!goFile.isEmpty()) QFile::remove(goFile);
  int count = 0;
  while (clock.elapsed() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) {
        ::close(c);
        WriteFile(countFile, QByteArray::number(++count) + "\n");
      }
    }
  }
  ::close(fd);
  return 0;
}

}  // namespace

Q_DECLARE_METATYPE(Pixmap)
Q_DECLARE_METATYPE(ToolTip)

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qDBusRegisterMetaType<Pixmap>();
  qDBusRegisterMetaType<QList<Pixmap>>();
  qDBusRegisterMetaType<ToolTip>();
  const QStringList args = app.arguments().mid(1);
  const QString cmd = args.value(0);
  QString service, path;

  if (cmd == "listen" && (args.size() == 4 || args.size() == 5))
    return Listen(args[1].toInt(), args[2], args[3], args.value(4));
  if (cmd == "watcher" && args.size() == 2) return Watcher(args[1].toInt());
  if (cmd == "flood" && args.size() == 4)
    return Flood(args[1].toInt(), args[2].toInt(), args[3].toInt());
  if (cmd == "ping" && args.size() == 2) return Ping(args[1].toInt());
  if (cmd == "item") {
    std::printf("%s\n", qPrintable(Item()));
    return 0;
  }
  if (cmd == "tooltip" && SplitItem(&service, &path)) {
    const auto v = Property(service, path, kItemIface, "ToolTip");
    if (!v) return 1;
    ToolTip t;
    v->variant().value<QDBusArgument>() >> t;
    std::printf("%s\n", qPrintable(t.title + (t.text.isEmpty() ? "" : "|" + t.text)));
    return 0;
  }
  if (cmd == "icon" && SplitItem(&service, &path)) {
    const auto v = Property(service, path, kItemIface, "IconPixmap");
    if (!v) return 1;
    QList<Pixmap> pixmaps;
    v->variant().value<QDBusArgument>() >> pixmaps;
    std::printf("%s\n", qPrintable(Describe(pixmaps)));
    return 0;
  }
  if (cmd == "icon-sizes" && SplitItem(&service, &path)) {
    const auto v = Property(service, path, kItemIface, "IconPixmap");
    if (!v) return 1;
    QList<Pixmap> pixmaps;
    v->variant().value<QDBusArgument>() >> pixmaps;
    QStringList sizes;
    for (const Pixmap& p : pixmaps)
      sizes << (p.w == p.h ? QString::number(p.w) : QString("%1x%2").arg(p.w).arg(p.h));
    std::printf("%s\n", qPrintable(sizes.join(' ')));
    return 0;
  }
  if (cmd == "title" && SplitItem(&service, &path)) {
    const auto v = Property(service, path, kItemIface, "Title");
    if (!v) return 1;
    std::printf("%s\n", qPrintable(v->variant().toString()));
    return 0;
  }
  if (cmd == "activate" && args.size() == 3 && SplitItem(&service, &path)) {
    // Sent without waiting for the replies, so that the calls are as close as asked.
    for (int i = 0; i < args[1].toInt(); ++i) {
      if (i > 0) QThread::msleep(static_cast<unsigned long>(args[2].toInt()));
      QDBusMessage m = QDBusMessage::createMethodCall(service, path, kItemIface, "Activate");
      m << 0 << 0;
      Bus().send(m);
    }
    Bus().call(QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Peer", "Ping"),
               QDBus::Block, 3000);
    return 0;
  }
  if (cmd == "menu") {
    const auto root = Menu(&service);
    if (!root) return 1;
    PrintMenu(*root, "", stdout);
    return 0;
  }
  if (cmd == "click" && (args.size() == 2 || args.size() == 3)) {
    const auto root = Menu(&service);
    if (!root) return 1;
    const MenuNode* n = Find(*root, args[1]);
    if (n == nullptr) return 1;
    if (args.size() == 3) {
      std::printf("ready\n");
      std::fflush(stdout);
      QElapsedTimer waited;
      waited.start();
      while (!QFile::exists(args[2]) && waited.elapsed() < 60000) QThread::msleep(5);
    }
    QDBusMessage m = QDBusMessage::createMethodCall(service, root->props["path"].toString(),
                                                    "com.canonical.dbusmenu", "Event");
    m << n->id << QString("clicked") << QVariant::fromValue(QDBusVariant(0))
      << static_cast<uint>(0);
    // A program busy with a probe answers at its next pump; with GOFILE "sent" says when the
    // call went out.
    QDBusPendingCall call = Bus().asyncCall(m, 10000);
    if (args.size() == 3) {
      std::printf("sent\n");
      std::fflush(stdout);
    }
    call.waitForFinished();
    return call.reply().type() == QDBusMessage::ReplyMessage ? 0 : 1;
  }
  std::fprintf(
      stderr,
      "usage: tray_tool listen SECONDS PORTFILE COUNTFILE [GOFILE] | item | tooltip | icon | "
      "icon-sizes | title | "
      "activate N GAP_MS | menu | click LABEL [GOFILE] | watcher SECONDS | flood SECONDS RATE IDS "
      "| "
      "ping MS\n");
  return 2;
}
