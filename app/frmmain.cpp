#include "app/frmmain.h"

#include <QGuiApplication>
#include <QLabel>

#include "platform/application.h"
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
  // A click on the notification shows the window as "Show" does, once the signal is handled.
  Notifier.OnAction = [this] {
    platform::Application::RunSoon(this, [this] { N1Click(&Notifier); });
  };

  QGuiApplication::setWindowIcon(LoadMainIcon());
  CreatePopupMenu();

  CreateWindowContent();

  OnCreate = [this] { FormCreate(this); };
  OnActivate = [this] { FormActivate(this); };
  OnCloseQuery = [this](bool& canClose) { FormCloseQuery(this, canClose); };
  OnHitTest = [this](platform::HitArea answer) { return WMNCHitTest(answer); };
  OnDblClick = [this] { FormDblClick(this); };
  OnContextPopup = [this](QPoint at) { return FormContextPopup(this, at); };
  SetDblClickHandler(Image1, [this] { Image1DblClick(Image1); });
}

TfrmMain::~TfrmMain() = default;
