// The lamp button, its pictures and the inputs and outputs windows, on the offscreen platform.
// The windows work on image words of the test's own, as they do on the dialog's.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QtTest>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "ControllerImage.h"
#include "InputsView.h"
#include "LampImages.h"
#include "LightCheck.h"
#include "OutputsView.h"

using namespace quillon;

namespace {

constexpr char kInputsBitmap[] = ":/panels/inputs.png";
constexpr char kOutputsBitmap[] = ":/panels/outputs.png";
const QColor kFill(255, 0, 255);  // a colour no lamp has

using Image = std::array<std::uint16_t, kInputWords>;

// The lamp the dialog's handler knows by `id`, found as the handler would: by its identifier.
CLightCheck* LampWithId(QWidget& view, int id) {
  for (CLightCheck* lamp : view.findChildren<CLightCheck*>()) {
    if (lamp->property(CLampView::kControlIdProperty).toInt() == id) return lamp;
  }
  return nullptr;
}

void ClickInputLamp(CInputsView& view, int i) {
  CLightCheck* lamp = LampWithId(view, CInputsView::kFirstLampId + i);
  QVERIFY(lamp != nullptr);
  QTest::mouseClick(lamp, Qt::LeftButton);
}

// What the lamp itself paints, over a background of kFill.
QImage Painted(CLightCheck& lamp) {
  QImage image(kLampSize, kLampSize, QImage::Format_ARGB32);
  image.fill(kFill);
  lamp.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// A dialog stand-in at a known place for the windows to appear beside.
struct Owner {
  QWidget widget;
  Owner() { widget.setGeometry(400, 300, 200, 150); }
};

}  // namespace

class PanelsTest : public QObject {
  Q_OBJECT

 private slots:
  void lampWithoutPicturesPaintsNothing_data();
  void lampWithoutPicturesPaintsNothing();
  void lampPaintsItsPicture_data();
  void lampPaintsItsPicture();
  void clickReachesTheOwnerLitOrNot_data();
  void clickReachesTheOwnerLitOrNot();
  void bitmapsHoldDiscsOnTransparentCorners_data();
  void bitmapsHoldDiscsOnTransparentCorners();
  void thirteenInputsMakeASecondRow();
  void outputsWindowFollowsTheCount_data();
  void outputsWindowFollowsTheCount();
  void numbersInEitherBase_data();
  void numbersInEitherBase();
  void manualInputsSwitchByClicks();
  void controllerInputsFollowTheImageUntilMadeManual();
  void outputLampsIgnoreClicks();
  void windowsAppearBesideTheDialog_data();
  void windowsAppearBesideTheDialog();
  void movedWindowComesBackWhereItWasMoved();
  void storedPlaceSurvivesAWindowThatStayedHidden();
  void inputBitWaitsForTheImageLock();
};

void PanelsTest::lampWithoutPicturesPaintsNothing_data() {
  QTest::addColumn<bool>("lit");
  QTest::newRow("unlit") << false;
  QTest::newRow("lit") << true;
}

void PanelsTest::lampWithoutPicturesPaintsNothing() {
  QFETCH(bool, lit);
  CLightCheck lamp;
  lamp.m_bLit = lit;
  QImage untouched(kLampSize, kLampSize, QImage::Format_ARGB32);
  untouched.fill(kFill);
  QCOMPARE(Painted(lamp), untouched);
}

void PanelsTest::lampPaintsItsPicture_data() {
  QTest::addColumn<bool>("lit");
  QTest::addColumn<QColor>("centre");
  QTest::newRow("unlit: dark green") << false << QColor(0, 77, 50);
  QTest::newRow("lit: bright green") << true << QColor(94, 224, 69);
}

void PanelsTest::lampPaintsItsPicture() {
  QFETCH(bool, lit);
  QFETCH(QColor, centre);
  const LampImages images = LampImages::Load(kInputsBitmap);
  CLightCheck lamp;
  lamp.m_pImages = &images;
  lamp.m_bLit = lit;
  const QImage painted = Painted(lamp);
  QCOMPARE(painted.pixelColor(kLampSize / 2, kLampSize / 2), centre);
  // Where the picture is transparent, what lay behind the lamp shows.
  QCOMPARE(painted.pixelColor(0, 0), kFill);
  QCOMPARE(painted.pixelColor(kLampSize - 1, kLampSize - 1), kFill);
}

void PanelsTest::clickReachesTheOwnerLitOrNot_data() {
  QTest::addColumn<bool>("lit");
  QTest::newRow("unlit") << false;
  QTest::newRow("lit") << true;
}

void PanelsTest::clickReachesTheOwnerLitOrNot() {
  QFETCH(bool, lit);
  QWidget owner;
  auto* lamp = new CLightCheck(&owner);
  lamp->m_bLit = lit;
  int clicks = 0;
  QObject::connect(lamp, &CLightCheck::clicked, &owner, [&clicks] { ++clicks; });
  owner.show();
  QTest::mouseClick(lamp, Qt::LeftButton);
  QCOMPARE(clicks, 1);
  QCOMPARE(lamp->m_bLit, lit);  // the owner decides
}

void PanelsTest::bitmapsHoldDiscsOnTransparentCorners_data() {
  QTest::addColumn<QString>("bitmap");
  QTest::addColumn<int>("picture");
  QTest::addColumn<QColor>("disc");
  QTest::newRow("inputs unlit") << kInputsBitmap << int(LampImages::kUnlit) << QColor(0, 77, 50);
  QTest::newRow("inputs lit") << kInputsBitmap << int(LampImages::kLit) << QColor(94, 224, 69);
  QTest::newRow("outputs unlit") << kOutputsBitmap << int(LampImages::kUnlit) << QColor(119, 41, 42);
  QTest::newRow("outputs lit") << kOutputsBitmap << int(LampImages::kLit) << QColor(218, 39, 37);
}

void PanelsTest::bitmapsHoldDiscsOnTransparentCorners() {
  QFETCH(QString, bitmap);
  QFETCH(int, picture);
  QFETCH(QColor, disc);
  const QImage image = LampImages::Load(bitmap).pictures[picture].toImage();
  QCOMPARE(image.size(), QSize(kLampSize, kLampSize));
  for (const QPoint centre : {QPoint(7, 7), QPoint(8, 8), QPoint(8, 2), QPoint(2, 8)}) {
    QCOMPARE(image.pixelColor(centre), disc);
  }
  for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)}) {
    QCOMPARE(image.pixelColor(corner).alpha(), 0);
  }
  // The disc reaches the cell's edges in the middle of each side.
  QCOMPARE(image.pixelColor(0, 8).alpha(), 255);
  QCOMPARE(image.pixelColor(8, 15).alpha(), 255);
}

void PanelsTest::thirteenInputsMakeASecondRow() {
  Owner owner;
  Image image{};
  CInputsView view(image.data(), nullptr, &owner.widget);
  view.SetLampCount(12, false);
  QCOMPARE(view.size(), QSize(260, 70));
  view.SetLampCount(13, false);
  QCOMPARE(view.m_count, 13);
  QVERIFY(view.isVisible());
  QCOMPARE(view.size(), QSize(260, 120));
  // Lamp 12 opens the second row; its number stands above it and its check box under it.
  QVERIFY(view.m_lamps[12]->isVisible());
  QCOMPARE(view.m_lamps[12]->geometry(), QRect(12, 70, 16, 16));
  QCOMPARE(view.m_labels[12]->geometry(), QRect(10, 60, 20, 10));
  QCOMPARE(view.m_manual[12]->geometry(), QRect(13, 88, 17, 14));
  QVERIFY(view.m_manual[12]->isVisible());
  QVERIFY(!view.m_lamps[13]->isVisible());
  QVERIFY(!view.m_labels[13]->isVisible());
  QVERIFY(!view.m_manual[13]->isVisible());
}

void PanelsTest::outputsWindowFollowsTheCount_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("shown");
  QTest::addColumn<QSize>("size");
  QTest::newRow("none: stays hidden") << 0 << 0 << QSize();
  QTest::newRow("negative: stays hidden") << -3 << 0 << QSize();
  QTest::newRow("one") << 1 << 1 << QSize(40, 50);
  QTest::newRow("a full row") << 12 << 12 << QSize(260, 50);
  QTest::newRow("thirteen: two rows") << 13 << 13 << QSize(260, 80);
  QTest::newRow("past the last lamp") << 300 << 255 << QSize(260, 680);
}

void PanelsTest::outputsWindowFollowsTheCount() {
  QFETCH(int, count);
  QFETCH(int, shown);
  QFETCH(QSize, size);
  Owner owner;
  Image image{};
  COutputsView view(image.data(), &owner.widget);
  QVERIFY(!view.isVisible());
  view.SetLampCount(count);
  QCOMPARE(view.m_count, shown);
  QCOMPARE(view.isVisible(), shown > 0);
  if (shown > 0) QCOMPARE(view.size(), size);
  int visible = 0;
  for (CLightCheck* lamp : view.m_lamps) visible += lamp->isVisible() ? 1 : 0;
  QCOMPARE(visible, shown);
}

void PanelsTest::numbersInEitherBase_data() {
  QTest::addColumn<bool>("octal");
  QTest::addColumn<int>("lamp");
  QTest::addColumn<QString>("text");
  QTest::newRow("octal 8") << true << 8 << "10";
  QTest::newRow("octal 254") << true << 254 << "376";
  QTest::newRow("decimal 8") << false << 8 << "8";
  QTest::newRow("decimal 254") << false << 254 << "254";
}

void PanelsTest::numbersInEitherBase() {
  QFETCH(bool, octal);
  QFETCH(int, lamp);
  QFETCH(QString, text);
  Owner owner;
  Image inputs{};
  Image outputs{};
  CInputsView inputsView(inputs.data(), nullptr, &owner.widget);
  COutputsView outputsView(outputs.data(), &owner.widget);
  for (CLampView* view : {static_cast<CLampView*>(&inputsView), static_cast<CLampView*>(&outputsView)}) {
    view->SetNumberBase(!octal);
    view->SetNumberBase(octal);
    QCOMPARE(view->m_labels[lamp]->text(), text);
  }
}

void PanelsTest::manualInputsSwitchByClicks() {
  Owner owner;
  Image image{};
  ImageLock lock;
  CInputsView view(image.data(), &lock, &owner.widget);
  view.SetLampCount(8, true);  // as in emulation mode
  for (int i = 0; i < 8; ++i) {
    QVERIFY(view.m_manual[i]->isChecked());
    QVERIFY(!view.m_lamps[i]->m_bLit);
  }
  ClickInputLamp(view, 5);
  QVERIFY(view.m_lamps[5]->m_bLit);
  QCOMPARE(image[0], std::uint16_t{1u << 5});
  // The image keeps the lamps' states through a refresh.
  view.UpdateLamps();
  QCOMPARE(image[0], std::uint16_t{1u << 5});
  ClickInputLamp(view, 5);
  QVERIFY(!view.m_lamps[5]->m_bLit);
  QCOMPARE(image[0], std::uint16_t{0});
  // A new connection starts every lamp unlit again.
  ClickInputLamp(view, 5);
  view.SetLampCount(0, false);
  view.SetLampCount(8, true);
  QVERIFY(!view.m_lamps[5]->m_bLit);
}

void PanelsTest::controllerInputsFollowTheImageUntilMadeManual() {
  Owner owner;
  Image image{};
  CInputsView view(image.data(), nullptr, &owner.widget);
  view.SetLampCount(20, false);
  SetImageBit(image.data(), 3, true);
  SetImageBit(image.data(), 17, true);
  view.UpdateLamps();
  for (int i = 0; i < 20; ++i) QCOMPARE(view.m_lamps[i]->m_bLit, i == 3 || i == 17);
  // Clicking a lamp that is not manual changes nothing.
  ClickInputLamp(view, 4);
  QVERIFY(!view.m_lamps[4]->m_bLit);
  QVERIFY(!GetImageBit(image.data(), 4));

  QTest::mouseClick(view.m_manual[3], Qt::LeftButton);
  QVERIFY(view.m_manual[3]->isChecked());
  QVERIFY(view.m_lamps[3]->m_bLit);
  // The controller clears both inputs: lamp 17 follows, input 3 keeps its lamp's state.
  SetImageBit(image.data(), 3, false);
  SetImageBit(image.data(), 17, false);
  view.UpdateLamps();
  QVERIFY(view.m_lamps[3]->m_bLit);
  QVERIFY(GetImageBit(image.data(), 3));
  QVERIFY(!view.m_lamps[17]->m_bLit);
  ClickInputLamp(view, 3);
  QVERIFY(!GetImageBit(image.data(), 3));
}

void PanelsTest::outputLampsIgnoreClicks() {
  Owner owner;
  Image image{};
  COutputsView view(image.data(), &owner.widget);
  view.SetLampCount(8);
  SetImageBit(image.data(), 2, true);
  view.UpdateLamps();
  for (int i : {1, 2}) QTest::mouseClick(view.m_lamps[i], Qt::LeftButton);
  QVERIFY(!view.m_lamps[1]->m_bLit);
  QVERIFY(view.m_lamps[2]->m_bLit);
  QCOMPARE(image[0], std::uint16_t{1u << 2});
}

void PanelsTest::windowsAppearBesideTheDialog_data() {
  QTest::addColumn<bool>("inputs");
  // The inputs window's frame ends 10 pixels left of the dialog's, the outputs window's begins 10
  // pixels right of it, both centred on it.
  QTest::newRow("inputs: left of it") << true;
  QTest::newRow("outputs: right of it") << false;
}

void PanelsTest::windowsAppearBesideTheDialog() {
  QFETCH(bool, inputs);
  Owner owner;
  // A shown dialog, framed by the window system, with room on the screen on both sides.
  owner.widget.move(300, 300);
  owner.widget.show();
  QVERIFY(QTest::qWaitForWindowExposed(&owner.widget));
  Image image{};
  CInputsView inputsView(image.data(), nullptr, &owner.widget);
  COutputsView outputsView(image.data(), &owner.widget);
  CLampView* view = inputs ? static_cast<CLampView*>(&inputsView) : &outputsView;
  if (inputs) {
    inputsView.SetLampCount(12, false);
  } else {
    outputsView.SetLampCount(12);
  }
  // The place is that of the frame's corner, for the frame's size as the window system gives it.
  // Both frames as the window system gives them.
  const QSize outer = view->frameGeometry().size();
  const QRect dialog = owner.widget.frameGeometry();
  QCOMPARE(view->size(), QSize(260, inputs ? 70 : 50));
  QCOMPARE(view->m_x, inputs ? dialog.x() - outer.width() - 10 : dialog.x() + dialog.width() + 10);
  QCOMPARE(view->m_y, (2 * dialog.y() + dialog.height()) / 2 - outer.height() / 2);
}

void PanelsTest::movedWindowComesBackWhereItWasMoved() {
  Owner owner;
  Image image{};
  COutputsView view(image.data(), &owner.widget);
  view.SetLampCount(8);
  view.move(50, 60);
  view.SetLampCount(0);  // disconnected
  QVERIFY(!view.isVisible());
  QCOMPARE(QPoint(view.m_x, view.m_y), QPoint(50, 60));
  owner.widget.move(700, 500);
  view.SetLampCount(5);  // connected again
  QVERIFY(view.isVisible());
  QCOMPARE(view.pos(), QPoint(50, 60));
}

void PanelsTest::storedPlaceSurvivesAWindowThatStayedHidden() {
  Owner owner;
  Image image{};
  COutputsView view(image.data(), &owner.widget);
  view.m_x = 300;  // from the settings
  view.m_y = 200;
  view.SetLampCount(0);  // a controller without outputs, or a connect that failed
  QCOMPARE(QPoint(view.m_x, view.m_y), QPoint(300, 200));
  view.SetLampCount(3);
  QCOMPARE(view.pos(), QPoint(300, 200));
}

void PanelsTest::inputBitWaitsForTheImageLock() {
  Owner owner;
  Image image{};
  ImageLock lock;
  CInputsView view(image.data(), &lock, &owner.widget);
  view.SetLampCount(8, true);
  view.m_lamps[6]->m_bLit = true;

  // A worker holds the lock for a while and looks at the bit just before it lets go; the wait
  // only gives SetInputBit the chance to run early, nothing is measured.
  std::promise<void> held;
  std::atomic<bool> released{false};
  bool setWhileHeld = true;
  std::thread worker([&] {
    std::lock_guard hold(lock);
    held.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    setWhileHeld = GetImageBit(image.data(), 6);
    released = true;
  });
  held.get_future().wait();
  view.SetInputBit(6);
  const bool returnedAfterRelease = released;
  worker.join();
  QVERIFY(returnedAfterRelease);
  QVERIFY(!setWhileHeld);
  QVERIFY(GetImageBit(image.data(), 6));
}

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  PanelsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PanelsTest.moc"
