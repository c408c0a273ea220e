#include "platform/tray/dbusmenu.h"

#include <QAction>
#include <QBuffer>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>

namespace platform {

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuItem& item) {
  a.beginStructure();
  a << item.id << item.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuItem& item) {
  a.beginStructure();
  a >> item.id >> item.properties;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuNode& node) {
  a.beginStructure();
  a << node.id << node.properties;
  a.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const DBusMenuNode& child : node.children) a << QDBusVariant(QVariant::fromValue(child));
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuNode& node) {
  a.beginStructure();
  a >> node.id >> node.properties;
  a.beginArray();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
    DBusMenuNode child;
    v.variant().value<QDBusArgument>() >> child;
    node.children << child;
  }
  a.endArray();
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuEvent& e) {
  a.beginStructure();
  a << e.id << e.eventId << e.data << e.timestamp;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuEvent& e) {
  a.beginStructure();
  a >> e.id >> e.eventId >> e.data >> e.timestamp;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuRemoved& r) {
  a.beginStructure();
  a << r.id << r.names;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuRemoved& r) {
  a.beginStructure();
  a >> r.id >> r.names;
  a.endStructure();
  return a;
}

QString DBusMenuLabel(const QString& qtText) {
  QString label;
  label.reserve(qtText.size() + 4);
  for (qsizetype i = 0; i < qtText.size(); ++i) {
    const QChar c = qtText[i];
    if (c == u'_') {
      label += QStringLiteral("__");
    } else if (c == u'&' && i + 1 < qtText.size()) {
      // "&&" is an "&"; "&x" marks x as the access key.
      ++i;
      if (qtText[i] == u'&') {
        label += u'&';
      } else {
        label += u'_';
        if (qtText[i] == u'_')
          label += QStringLiteral("__");
        else
          label += qtText[i];
      }
    } else {
      label += c;
    }
  }
  return label;
}

QString GnomeShellMenuLabel(const QString& qtText) {
  QString text;
  text.reserve(qtText.size());
  for (qsizetype i = 0; i < qtText.size(); ++i) {
    // "&&" is an "&"; the "&" of an access key is not drawn.
    if (qtText[i] == u'&' && i + 1 < qtText.size()) ++i;
    text += qtText[i];
  }
  // Where the extension would take a "_" out of the text, one more in front is what it takes
  // out: the first "_" before another character is then that one, or one of the run of "_"
  // that the text begins with, which comes to the same.
  static const QRegularExpression takenOut(QStringLiteral("_[^_]"));
  return text.contains(takenOut) ? QStringLiteral("_") + text : text;
}

DBusMenuExporter::DBusMenuExporter(QMenu* menu, QDBusConnection bus, const QString& path,
                                   QObject* parent)
    : QObject(parent), menu_(menu), bus_(std::move(bus)), path_(path) {
  static const bool registered = [] {
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuNode>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
    qDBusRegisterMetaType<DBusMenuRemoved>();
    qDBusRegisterMetaType<QList<DBusMenuRemoved>>();
    return true;
  }();
  (void)registered;
  Watch(menu);
  bus_.unregisterObject(path_);
  bus_.registerObject(path_, this,
                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties);
}

DBusMenuExporter::~DBusMenuExporter() {
  if (bus_.objectRegisteredAt(path_) == this) bus_.unregisterObject(path_);
}

void DBusMenuExporter::Watch(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    IdOf(action);
    if (action->menu() != nullptr) Watch(action->menu());
  }
}

void DBusMenuExporter::SetGnomeShellLabels(bool on) {
  if (gnomeShellLabels_ == on) return;
  gnomeShellLabels_ = on;
  Changed();
}

void DBusMenuExporter::Changed() {
  ++revision_;
  Q_EMIT LayoutUpdated(revision_, 0);
}

int DBusMenuExporter::IdOf(QAction* action) {
  auto it = ids_.find(action);
  if (it != ids_.end()) return *it;
  const int id = nextId_++;
  ids_.insert(action, id);
  actions_.insert(id, action);
  // A caption, picture, state or visibility that changes.
  connect(action, &QAction::changed, this, &DBusMenuExporter::Changed, Qt::UniqueConnection);
  connect(action, &QObject::destroyed, this, [this, action, id] {
    ids_.remove(action);
    actions_.remove(id);
  });
  return id;
}

QAction* DBusMenuExporter::ActionOf(int id) const {
  return actions_.value(id).data();
}

const QMenu* DBusMenuExporter::MenuOf(int id) const {
  if (id == 0) return menu_.data();
  const QAction* action = ActionOf(id);
  return action != nullptr ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::Properties(int id) const {
  QVariantMap p;
  if (id == 0) {
    p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return p;
  }
  const QAction* action = ActionOf(id);
  if (action == nullptr) return p;
  if (action->isSeparator()) {
    p.insert(QStringLiteral("type"), QStringLiteral("separator"));
  } else {
    p.insert(QStringLiteral("label"), gnomeShellLabels_ ? GnomeShellMenuLabel(action->text())
                                                        : DBusMenuLabel(action->text()));
    if (action->menu() != nullptr)
      p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    p.insert(QStringLiteral("enabled"), action->isEnabled());
    const QIcon icon = action->icon();
    if (!icon.isNull() && action->isIconVisibleInMenu()) {
      // Menus draw their pictures at 16 pixels, times the screen's scale.
      QBuffer png;
      icon.pixmap(QSize(16, 16), qApp->devicePixelRatio()).save(&png, "PNG");
      p.insert(QStringLiteral("icon-data"), png.data());
    }
  }
  p.insert(QStringLiteral("visible"), action->isVisible());
  return p;
}

DBusMenuNode DBusMenuExporter::Layout(int id, int depth) {
  DBusMenuNode node;
  node.id = id;
  node.properties = Properties(id);
  const QMenu* menu = MenuOf(id);
  if (menu == nullptr || depth == 0) return node;
  for (QAction* action : menu->actions()) node.children << Layout(IdOf(action), depth - 1);
  return node;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth,
                                 const QStringList& /*propertyNames*/, DBusMenuNode& layout) {
  layout = Layout(parentId, recursionDepth);
  return revision_;
}

QList<DBusMenuItem> DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                         const QStringList& /*propertyNames*/) {
  QList<DBusMenuItem> items;
  for (int id : ids)
    if (id == 0 || ActionOf(id) != nullptr) items << DBusMenuItem{id, Properties(id)};
  return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
  return QDBusVariant(Properties(id).value(name));
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                             uint /*timestamp*/) {
  if (eventId != QLatin1String("clicked")) return;
  QAction* action = ActionOf(id);
  if (action != nullptr && action->isEnabled() && action->menu() == nullptr) action->trigger();
}

QList<int> DBusMenuExporter::EventGroup(const QList<DBusMenuEvent>& events) {
  QList<int> unknown;
  for (const DBusMenuEvent& e : events) {
    if (ActionOf(e.id) == nullptr)
      unknown << e.id;
    else
      Event(e.id, e.eventId, e.data, e.timestamp);
  }
  return unknown;
}

bool DBusMenuExporter::AboutToShow(int /*id*/) {
  return false;  // the layout the host has is current
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  for (int id : ids)
    if (id != 0 && ActionOf(id) == nullptr) idErrors << id;
  return {};
}

}  // namespace platform
