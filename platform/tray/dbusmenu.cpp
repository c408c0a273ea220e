/*
 * Serves a QMenu to tray hosts over D-Bus: the stream operators turn the protocol's structures
 * into D-Bus arguments and back, the label functions rewrite captions, and DBusMenuExporter
 * answers the calls. Actions get integer ids up front, and hosts name entries by these ids from
 * then on. Queries read a lazily filled property cache, which a change to an action empties before
 * raising the revision and sending LayoutUpdated. Slots first pass the call to Answering, and
 * those that return layouts or properties then stop if TooBusy says so. Clicks travel the other
 * way, through Happened to QAction::trigger().
 */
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

#include "platform/tray/dbusreading.h"

#include <vector>

namespace platform {

// The order of the fields is the wire format (an int, then a string-to-variant map), so this
// operator and the reading one below must change together.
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
  // Children travel as variants because a D-Bus signature cannot contain itself. The element type
  // is named up front so that a leaf's empty array still has a signature.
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
    // A structure inside a variant arrives as a QDBusArgument not yet decoded; streaming it into
    // `child` calls this operator again for the level below.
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

QDBusArgument& operator<<(QDBusArgument& a, const DBusMenuIds& list) {
  a << list.ids;
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, DBusMenuIds& list) {
  // Reading an "ai" costs a step per element; past the limit the rest is left unread (ending
  // the array skips it whole).
  list.ids.clear();
  list.tooLong = false;
  a.beginArray();
  while (!a.atEnd()) {
    // The size is checked before a further id is read: exactly 256 ids pass, and only the presence
    // of a 257th sets `tooLong`.
    if (list.ids.size() == DBusMenuIds::MaxIds) {
      list.tooLong = true;
      break;
    }
    int id = 0;
    a >> id;
    list.ids << id;
  }
  a.endArray();
  return a;
}

// One pass, one character at a time: "a_b &File" becomes "a__b _File", and "A && B" becomes "A &
// B". An "&" at the very end has nothing to mark and is copied as it is.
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
        // An underscore that is itself the access key still needs doubling after the marker, so
        // "&_" gives three underscores.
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
  // "my_file" becomes "_my_file", from which the extension takes the first "_" and shows
  // "my_file". A text such as "a__", with no "_" before another character, goes out unchanged.
  return text.contains(takenOut) ? QStringLiteral("_") + text : text;
}

DBusMenuExporter::DBusMenuExporter(QMenu* menu, QDBusConnection bus, const QString& path,
                                   QObject* parent)
    : QObject(parent), menu_(menu), bus_(std::move(bus)), path_(path) {
  // Runs once per process, however many exporters are made. It comes before registerObject because
  // Qt can only pass these types over D-Bus once they are registered.
  static const bool registered = [] {
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuNode>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
    qDBusRegisterMetaType<DBusMenuRemoved>();
    qDBusRegisterMetaType<QList<DBusMenuRemoved>>();
    qDBusRegisterMetaType<QList<QStringList>>();
    qDBusRegisterMetaType<DBusMenuIds>();
    return true;
  }();
  (void)registered;
  // Gives every entry its id before the object can be reached on the bus. `menu` is dereferenced
  // here, so it must not be null.
  Watch(menu);
  // registerObject fails on a path that is already taken, so the path is freed first.
  bus_.unregisterObject(path_);
  bus_.registerObject(path_, this,
                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties);
}

DBusMenuExporter::~DBusMenuExporter() {
  // A later exporter may have taken over the path; its registration must survive the end of this
  // one.
  if (bus_.objectRegisteredAt(path_) == this) bus_.unregisterObject(path_);
}

// Ids follow the order of the menu, with a submenu's entry numbered before the entries inside it.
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
  // The cache is emptied before the signal goes out, so a host that asks again gets fresh
  // properties. Encoded pictures stay, since their key changes with the icon.
  properties_.clear();
  ++revision_;
  // Parent 0 is the menu itself: the host is told that the whole layout may have changed.
  Q_EMIT LayoutUpdated(revision_, 0);
}

void DBusMenuExporter::SetReading(DBusReading* reading) {
  reading_ = reading;
  if (reading != nullptr) reading->Watch(this);
}

void DBusMenuExporter::Answering() {
  // message() means something only while a D-Bus call is being handled, so direct calls from the
  // program hold nothing.
  if (reading_ != nullptr && calledFromDBus()) reading_->Hold(message());
}

bool DBusMenuExporter::TooBusy() {
  if (reading_ == nullptr || !calledFromDBus() || !reading_->Congested()) return false;
  // A delayed reply that is never sent means that Qt drops whatever the slot returns; the callers
  // therefore return an empty value at once.
  setDelayedReply(true);
  return true;
}

void DBusMenuExporter::Refuse(const QString& text) {
  if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, text);
}

// Returns the action's id, assigning one at first sight. Ids start at 1, as 0 stands for the menu,
// and are not reused after an action is gone, so an old id cannot come to mean another entry.
int DBusMenuExporter::IdOf(QAction* action) {
  auto it = ids_.find(action);
  if (it != ids_.end()) return *it;
  const int id = nextId_++;
  ids_.insert(action, id);
  actions_.insert(id, action);
  // A caption, picture, state or visibility that changes.
  connect(action, &QAction::changed, this, &DBusMenuExporter::Changed, Qt::UniqueConnection);
  // By the time destroyed is sent the object is no longer a QAction, so the pointer serves only as
  // a hash key here.
  connect(action, &QObject::destroyed, this, [this, action, id] {
    ids_.remove(action);
    actions_.remove(id);
    properties_.remove(id);
  });
  return id;
}

QAction* DBusMenuExporter::ActionOf(int id) const {
  // Null for an id never given out, and also for one whose action has been deleted, thanks to the
  // QPointer.
  return actions_.value(id).data();
}

const QMenu* DBusMenuExporter::MenuOf(int id) const {
  if (id == 0) return menu_.data();
  const QAction* action = ActionOf(id);
  return action != nullptr ? action->menu() : nullptr;
}

QVariantMap DBusMenuExporter::Properties(int id) const {
  // Unknown ids leave before the cache is touched: they cannot make it grow, and MakeProperties
  // can rely on the action being there.
  if (!Known(id)) return {};
  auto it = properties_.find(id);
  if (it == properties_.end()) it = properties_.insert(id, MakeProperties(id));
  return *it;
}

// Needs an id for which Known is true, as the action is used without a null check.
QVariantMap DBusMenuExporter::MakeProperties(int id) const {
  QVariantMap p;
  if (id == 0) {
    p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return p;
  }
  const QAction* action = ActionOf(id);
  if (action->isSeparator()) {
    p.insert(QStringLiteral("type"), QStringLiteral("separator"));
  } else {
    p.insert(QStringLiteral("label"), gnomeShellLabels_ ? GnomeShellMenuLabel(action->text())
                                                        : DBusMenuLabel(action->text()));
    if (action->menu() != nullptr)
      p.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    p.insert(QStringLiteral("enabled"), action->isEnabled());
    const QIcon icon = action->icon();
    if (!icon.isNull() && action->isIconVisibleInMenu())
      p.insert(QStringLiteral("icon-data"), Png(icon));
  }
  p.insert(QStringLiteral("visible"), action->isVisible());
  return p;
}

QByteArray DBusMenuExporter::Png(const QIcon& icon) const {
  // Menus draw their pictures at 16 pixels, times the screen's scale.
  const qreal scale = qApp->devicePixelRatio();
  // An icon with other contents has another cacheKey, so a changed picture misses the cache by
  // itself. At scale 2 the picture is encoded at 32 by 32 pixels.
  const QPair<qint64, qreal> key(icon.cacheKey(), scale);
  auto it = pngs_.find(key);
  if (it != pngs_.end()) return *it;
  // The menu's pictures are few; pictures changed again and again would not pile up.
  if (pngs_.size() >= 64) pngs_.clear();
  QBuffer png;
  icon.pixmap(QSize(16, 16), scale).save(&png, "PNG");
  return *pngs_.insert(key, png.data());
}

namespace {

// Only the properties asked for (all when none is named).
QVariantMap Only(const QVariantMap& properties, const QStringList& names) {
  if (names.isEmpty()) return properties;
  QVariantMap some;
  // Names the entry does not have are skipped, and a name given twice still yields one property.
  for (const QString& name : names) {
    auto it = properties.find(name);
    if (it != properties.end()) some.insert(name, *it);
  }
  return some;
}

// What a property that an entry does not send means (DBusMenu's defaults), for each name the
// protocol knows.
QVariant DefaultProperty(const QString& name) {
  static const QVariantMap defaults = {
      {QStringLiteral("type"), QStringLiteral("standard")},
      {QStringLiteral("label"), QString()},
      {QStringLiteral("enabled"), true},
      {QStringLiteral("visible"), true},
      {QStringLiteral("icon-name"), QString()},
      {QStringLiteral("icon-data"), QByteArray()},
      {QStringLiteral("shortcut"), QVariant::fromValue(QList<QStringList>())},
      {QStringLiteral("toggle-type"), QString()},
      {QStringLiteral("toggle-state"), -1},
      {QStringLiteral("children-display"), QString()},
      {QStringLiteral("disposition"), QStringLiteral("normal")},
      {QStringLiteral("accessible-desc"), QString()},
  };
  // An unknown name gives an invalid QVariant, while an empty string among the defaults is a valid
  // one; GetProperty tells the two cases apart by this.
  return defaults.value(name);
}

}  // namespace

// `depth` is what remains of the caller's request, `level` how far below the requested entry the
// recursion is. Depth 1 on the menu gives it and its direct entries, which are reached with depth
// 0 and stop there. A negative depth stays at -1, so only MaxDepth or the end of the tree stops
// it.
DBusMenuNode DBusMenuExporter::Layout(int id, int depth, int level, const QStringList& names) {
  DBusMenuNode node;
  node.id = id;
  node.properties = Only(Properties(id), names);
  const QMenu* menu = MenuOf(id);
  if (menu == nullptr || depth == 0 || level >= MaxDepth) return node;
  // A depth below 0 is the whole tree.
  const int below = depth > 0 ? depth - 1 : -1;
  for (QAction* action : menu->actions())
    node.children << Layout(IdOf(action), below, level + 1, names);
  return node;
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuNode& layout) {
  Answering();
  if (TooBusy()) return 0;
  if (!Known(parentId)) {
    Refuse(QStringLiteral("no menu entry with id %1").arg(parentId));
    return 0;
  }
  layout = Layout(parentId, recursionDepth, 0, propertyNames);
  // The revision is the call's first result and `layout`, a non-const reference, its second.
  return revision_;
}

QList<DBusMenuItem> DBusMenuExporter::GetGroupProperties(const DBusMenuIds& list,
                                                         const QStringList& propertyNames) {
  Answering();
  if (TooBusy()) return {};
  QList<DBusMenuItem> items;
  if (list.tooLong) {
    Refuse(QStringLiteral("more than %1 ids").arg(DBusMenuIds::MaxIds));
    return items;
  }
  const QList<int>& ids = list.ids;
  // An empty list asks for every entry.
  if (ids.isEmpty()) {
    // Walks all ids handed out so far, starting with the menu itself at 0; those whose action is
    // gone are passed over.
    for (int id = 0; id < nextId_; ++id)
      if (Known(id)) items << DBusMenuItem{id, Only(Properties(id), propertyNames)};
    return items;
  }
  // Each entry once, in the order first asked for; the rest of a list that holds them all
  // already is not looked at.
  std::vector<bool> sent(static_cast<std::size_t>(nextId_), false);
  // The actions plus the menu itself: with 5 actions, the loop below stops once 6 different
  // entries have been collected.
  const qsizetype entries = actions_.size() + 1;
  for (int id : ids) {
    // The range test must come first, because `id` comes from the caller and is used as an index
    // into `sent`.
    if (id < 0 || id >= nextId_ || sent[static_cast<std::size_t>(id)] || !Known(id)) continue;
    sent[static_cast<std::size_t>(id)] = true;
    items << DBusMenuItem{id, Only(Properties(id), propertyNames)};
    if (items.size() == entries) break;
  }
  return items;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name) {
  Answering();
  if (TooBusy()) return {};
  if (!Known(id)) {
    Refuse(QStringLiteral("no menu entry with id %1").arg(id));
    return {};
  }
  const QVariantMap properties = Properties(id);
  auto it = properties.find(name);
  if (it != properties.end()) return QDBusVariant(*it);
  // A known property that the entry leaves out is answered with its default: "enabled" of a
  // separator gives true. Only a name without a default is refused.
  const QVariant fallback = DefaultProperty(name);
  if (!fallback.isValid()) {
    Refuse(QStringLiteral("no property \"%1\"").arg(name));
    return {};
  }
  return QDBusVariant(fallback);
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                             uint /*timestamp*/) {
  Answering();
  // Events are carried out even while the connection is congested, so a click is not lost to a
  // host that is slow to read.
  Happened(id, eventId);
}

void DBusMenuExporter::Happened(int id, const QString& eventId) {
  if (eventId != QLatin1String("clicked")) return;
  QAction* action = ActionOf(id);
  // Disabled entries and those that open a submenu ignore the click, whatever the host sends.
  if (action != nullptr && action->isEnabled() && action->menu() == nullptr) action->trigger();
}

QList<int> DBusMenuExporter::EventGroup(const QList<DBusMenuEvent>& events) {
  Answering();
  QList<int> unknown;
  for (const DBusMenuEvent& e : events) {
    // The lookup is made anew for each event, so an action deleted by the handler of an earlier
    // one is reported as unknown rather than used.
    if (ActionOf(e.id) == nullptr)
      unknown << e.id;
    else
      Happened(e.id, e.eventId);
  }
  return unknown;
}

bool DBusMenuExporter::AboutToShow(int /*id*/) {
  Answering();
  // Changes are announced by LayoutUpdated as they happen, so nothing has to be prepared before
  // the menu opens.
  return false;  // the layout the host has is current
}

QList<int> DBusMenuExporter::AboutToShowGroup(const DBusMenuIds& list, QList<int>& idErrors) {
  Answering();
  if (list.tooLong) {
    Refuse(QStringLiteral("more than %1 ids").arg(DBusMenuIds::MaxIds));
    return {};
  }
  // Unknown ids go out through the second result; the returned list, of entries needing an update,
  // stays empty.
  for (int id : list.ids)
    if (!Known(id)) idErrors << id;
  return {};
}

}  // namespace platform
