#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QAction;
class QMenu;

namespace platform {

class DBusReading;

// A menu caption in Qt's notation ("&x" marks the access key x, "&&" is an "&") written in
// DBusMenu's ("_x" marks it, "__" is a "_"), so that a host shows the same text with the
// same access key, or none.
// (Qt's own export turns only the first "&" into "_" and leaves every "_" as it is, so hosts
// showed other texts than Qt's menu, with access keys of their own.)
QString DBusMenuLabel(const QString& qtText);

// The same caption for GNOME Shell's AppIndicator extension, which reads labels its own way: it
// takes out the first "_" that comes before another character and shows the rest as it is
// ("__" stays two, no access keys). Written so that it shows the caption's text as Qt's menu
// draws it.
QString GnomeShellMenuLabel(const QString& qtText);

// The properties of one entry.
struct DBusMenuItem {
  int id = 0;
  QVariantMap properties;
};
// One entry with its children, for the layout.
struct DBusMenuNode {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuNode> children;
};
struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
struct DBusMenuRemoved {
  int id = 0;
  QStringList names;
};
// A list of entry ids from a caller ("ai"), read up to MaxIds of them (several times as many
// as a menu of the notification area has): a longer list is not read any further, which would
// take a step per id, and is marked `tooLong`.
struct DBusMenuIds {
  static constexpr int MaxIds = 256;
  QList<int> ids;
  bool tooLong = false;
};

// Puts a QMenu on the session bus as a com.canonical.dbusmenu object, with its captions in
// DBusMenu's notation (DBusMenuLabel) and its pictures as PNG data. A host that chooses an
// entry triggers its action. Every change of an action sends LayoutUpdated; entries are not
// expected to be added or removed once exported.
//
// Anyone on the bus may call it, as often and with as many ids as they like, and it answers
// on the GUI thread: each entry's properties are made once per change of the menu (each
// picture encoded once per size and kept), repeated ids are answered once, a call's work is
// bounded by the size of the menu, and a call about an entry or a property that does not
// exist gets an error reply at once.
class DBusMenuExporter : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  // Registers the menu at `path` on `bus`, in place of whatever was registered there.
  DBusMenuExporter(QMenu* menu, QDBusConnection bus, const QString& path,
                   QObject* parent = nullptr);
  ~DBusMenuExporter() override;

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

  // The properties of the entry `id` (0: the menu itself), as sent to the host; none for an id
  // that is not in the menu.
  QVariantMap Properties(int id) const;

  // Deepest level of submenus a layout goes down to, whatever depth is asked for.
  static constexpr int MaxDepth = 32;

  // Captions for GNOME Shell's AppIndicator extension (GnomeShellMenuLabel) instead of
  // DBusMenu's notation; a change sends LayoutUpdated.
  void SetGnomeShellLabels(bool on);

  // What keeps the connection read (one per connection): the calls answered here are held
  // with it.
  void SetReading(DBusReading* reading);

 public Q_SLOTS:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 platform::DBusMenuNode& layout);
  QList<platform::DBusMenuItem> GetGroupProperties(const platform::DBusMenuIds& ids,
                                                   const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const QList<platform::DBusMenuEvent>& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const platform::DBusMenuIds& ids, QList<int>& idErrors);

 Q_SIGNALS:
  void LayoutUpdated(uint revision, int parent);
  void ItemsPropertiesUpdated(const QList<platform::DBusMenuItem>& updatedProps,
                              const QList<platform::DBusMenuRemoved>& removedProps);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  int IdOf(QAction* action);
  QAction* ActionOf(int id) const;
  bool Known(int id) const { return id == 0 || ActionOf(id) != nullptr; }
  const QMenu* MenuOf(int id) const;
  QVariantMap MakeProperties(int id) const;
  QByteArray Png(const QIcon& icon) const;
  DBusMenuNode Layout(int id, int depth, int level, const QStringList& names);
  void Watch(QMenu* menu);
  void Changed();
  // What a host's event on the entry `id` does.
  void Happened(int id, const QString& eventId);
  // The call being answered, from the bus: held with the connection's reading.
  void Answering();
  // The call being answered gets no answer, as from a program too busy to answer, while the
  // connection is congested: the answers would only pile up.
  bool TooBusy();
  // An error reply to the call being answered (InvalidArgs, with `text`).
  void Refuse(const QString& text);

  QPointer<QMenu> menu_;
  QDBusConnection bus_;
  QString path_;
  uint revision_ = 1;
  bool gnomeShellLabels_ = false;
  QPointer<DBusReading> reading_;
  int nextId_ = 1;
  QHash<QAction*, int> ids_;
  QHash<int, QPointer<QAction>> actions_;
  // Made when first asked for after a change; pictures by QIcon::cacheKey() and scale.
  mutable QHash<int, QVariantMap> properties_;
  mutable QHash<QPair<qint64, qreal>, QByteArray> pngs_;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::DBusMenuItem)
Q_DECLARE_METATYPE(platform::DBusMenuNode)
Q_DECLARE_METATYPE(platform::DBusMenuEvent)
Q_DECLARE_METATYPE(platform::DBusMenuRemoved)
Q_DECLARE_METATYPE(platform::DBusMenuIds)
