#include "app/frmmain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "ui/imagelist.h"

namespace {
constexpr std::uint32_t kDesignInterval = 30000;  // ms
}

TfrmMain::TfrmMain(QWidget* parent)
    : platform::Form(parent),
      Timer(kDesignInterval, this),
      ImageList(LoadImageList()),
      cicon(ImageList, this) {
  // The timer runs from here on, so a tick can come while FormCreate still shows a box.
  Timer.OnTimer = [this](QObject* sender) { TimerTimer(sender); };
  TCP.OnConnected = [this] { TCPConnected(nullptr); };

  PopupMenu = new QMenu(this);
  iServer = PopupMenu->addAction(ImageList.Icon(kImgOnline), QStringLiteral("Server"));
  QMenu* links = PopupMenu->addMenu(QStringLiteral("Links"));
  iLink1 = links->addAction(QStringLiteral("Forum"));
  iLink2 = links->addAction(QStringLiteral("Registration"));

  CreateWindowContent();

  OnCreate = [this] { FormCreate(this); };
  OnActivate = [this] { FormActivate(this); };
  OnCloseQuery = [this](bool& canClose) { FormCloseQuery(this, canClose); };
  OnHitTest = [this](platform::HitArea answer) { return WMNCHitTest(answer); };
  OnDblClick = [this] { FormDblClick(this); };
  SetDblClickHandler(Image1, [this] { Image1DblClick(Image1); });
}

TfrmMain::~TfrmMain() = default;
