#pragma once

#include "app/globals.h"
#include "app/settingsfolder.h"
#include "platform/notify/notifier.h"

// The desktop notification shown when endpoint 1 comes online: it names the server and
// endpoint 1, its body gives both lines of the tooltip (`online2`: endpoint 2's result), and it
// asks the desktop for no sound of its own when the program plays its chime (`chimePlays`). The
// program's icon is its icon theme name in the installed layout and its 48-pixel picture in the
// portable one, where no icon theme holds it.
platform::Notification OnlineNotification(const TServerInfo& server, bool online2, bool chimePlays,
                                          Layout layout);
