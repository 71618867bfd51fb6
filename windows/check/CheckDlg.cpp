#include "CheckDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSocketNotifier>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

#include "BoldFont.h"
#include "ControlIds.h"
#include "DialogUnits.h"
#include "DisconnectListener.h"
#include "InputsView.h"
#include "ListModel.h"
#include "OutputsView.h"
#include "PortTips.h"
#include "ScreenPlaces.h"
#include "SettingsNames.h"
#include "ViewTexts.h"

namespace quillon {
namespace {

// Settings: SettingsNames.h (organisation, application, group), and these values in the group.
constexpr char kPortKey[] = "COMName";
constexpr char kRateKey[] = "COMRate";
constexpr char kInputsXKey[] = "InputsX";
constexpr char kInputsYKey[] = "InputsY";
constexpr char kOutputsXKey[] = "OutputsX";
constexpr char kOutputsYKey[] = "OutputsY";
constexpr char kMainXKey[] = "MainX";
constexpr char kMainYKey[] = "MainY";
constexpr int kDefaultPort = 0;  // COM1
constexpr int kDefaultRate = 1;  // "250000"

constexpr int kPorts = 8;
const char* const kRates[] = {"115200", "250000"};
constexpr int kPollPeriodMs = 100;

// The dialog and its controls in dialog units of its font ("MS Shell Dlg" 8 point: the
// platform's dialog font at 8 points).
constexpr int kDialogFontPoints = 8;
constexpr QSize kDialogUnits{344, 358};
constexpr QRect kGroupUnits{36, 6, 270, 66};
constexpr int kMarkersNumberWidth = 40;
constexpr int kTimersNumberWidth = 30;

// The height of the bold face of the labels, the status line and the lists' row numbers.
constexpr int kBoldPixels = 9;

// What a window manager's borders take at most on each side, beside the title bar.
constexpr int kFrameBorder = 4;

QString FromWide(const std::wstring& text) { return QString::fromStdWString(text); }

const wchar_t kListenerFailedText[] = L"Отладчик не сможет отключаться по запросу загрузчика: ";
const wchar_t kListenerFailedConsequence[] =
    L".\nПока отладчик подключён к контроллеру, загрузка через его порт найдёт порт занятым.";

}  // namespace

CCheckDlg::CCheckDlg(ControllerLibrary& library)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      m_core(library, *this),
      m_font(BoldVerdana(kBoldPixels)) {
  setWindowTitle(QStringLiteral("Отладчик ПЛК 1.1.8"));
  setModal(false);
  setWindowIcon(QIcon(QStringLiteral(":/check/check.png")));
  QFont dialogFont = QApplication::font();
  dialogFont.setPointSize(kDialogFontPoints);
  setFont(dialogFont);
  m_baseUnits = DialogBaseUnits(dialogFont);
  const QRect client = MapDialogRect(QRect(QPoint(0, 0), kDialogUnits), m_baseUnits);

  // The controls stand on a page of the template's size. The page scrolls only on a screen too
  // small for it (a laptop at a large scale); elsewhere the dialog is the page.
  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(false);
  m_page = new QWidget;
  m_page->setFixedSize(client.size());
  m_scroll->setWidget(m_page);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_scroll);
  setFixedSize(client.size());

  BuildControls();

  m_pInputsView = new CInputsView(m_core.m_inputs.data(), &m_core.m_lock, this);
  m_pOutputsView = new COutputsView(m_core.m_outputs.data(), this);

  m_pollTimer = new QTimer(this);
  m_pollTimer->setInterval(kPollPeriodMs);
  connect(m_pollTimer, &QTimer::timeout, this, [this] { m_core.OnPollTimer(); });

  ReadSettings();
  FitToScreen();
  SetUpLists();
  ListenForDisconnectRequests();
}

CCheckDlg::~CCheckDlg() {
  // The notifier watches the listener's socket, which the listener closes: the notifier goes
  // first. The core, the last member to go, stops the worker while the widgets still stand.
  delete m_disconnectNotifier;
  m_disconnectNotifier = nullptr;
}

template <typename Widget>
Widget* CCheckDlg::Add(int id, Widget* widget, const QRect& units) {
  widget->setGeometry(MapDialogRect(units, m_baseUnits));
  if (id != 0) {
    widget->setObjectName(QStringLiteral("c%1").arg(id));
    m_controls[id] = widget;
  }
  return widget;
}

void CCheckDlg::BuildControls() {
  Add(0, new QGroupBox(QStringLiteral("Параметры контроллера:"), m_page), kGroupUnits);

  auto* exitButton = Add(kExitButton, new QPushButton(QStringLiteral("Выход"), m_page), {288, 336, 48, 16});
  exitButton->setDefault(true);
  connect(exitButton, &QPushButton::clicked, this, &CCheckDlg::OnCancel);
  // Every push button takes Enter while it has the focus; elsewhere Enter presses "Выход".
  auto* connectButton = Add(kConnectButton, new QPushButton(QStringLiteral("Подключиться"), m_page), {216, 336, 66, 16});
  connect(connectButton, &QPushButton::clicked, this, [this] { m_core.ToggleConnection(); });

  auto label = [this](int id, const char* text, const QRect& units, bool right) {
    auto* widget = Add(id, new QLabel(QString::fromUtf8(text), m_page), units);
    widget->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return widget;
  };
  auto edit = [this](int id, const QRect& units) {
    auto* widget = Add(id, new QLineEdit(m_page), units);
    widget->setReadOnly(true);  // Enter in it presses the default button "Выход", as in any dialog
    return widget;
  };

  edit(kInputsEdit, {108, 36, 48, 12});
  label(kInputsLabel, "Число входов:", {48, 37, 54, 8}, true);
  edit(kOutputsEdit, {240, 36, 48, 12});
  label(kOutputsLabel, "Число выходов:", {172, 38, 60, 8}, true);
  m_listMarkers = Add(kMarkersList, new QTableView(m_page), {6, 89, 216, 211});
  label(kMarkersLabel, "Маркеры:", {6, 78, 34, 8}, false);
  m_listTimers = Add(kTimersList, new QTableView(m_page), {228, 89, 108, 211});
  label(kTimersLabel, "Таймеры:", {228, 78, 33, 8}, false);
  label(kTimersCountLabel, "Число таймеров:", {174, 20, 58, 8}, true);
  edit(kTimersEdit, {240, 18, 48, 12});
  label(kDateTitle, "Дата прошивки:", {46, 20, 56, 8}, true);

  auto button = [this](int id, const char* text, const QRect& units) {
    auto* widget = Add(id, new QPushButton(QString::fromUtf8(text), m_page), units);
    widget->setEnabled(false);
    widget->setAutoDefault(true);
    return widget;
  };
  connect(button(kStartButton, "Старт", {6, 318, 42, 16}), &QPushButton::clicked, this, [this] { m_core.OnStart(); });
  connect(button(kStopButton, "Стоп", {54, 318, 42, 16}), &QPushButton::clicked, this, [this] { m_core.OnStop(); });
  connect(button(kResetButton, "Сброс", {102, 318, 42, 16}), &QPushButton::clicked, this,
          [this] { m_core.ResetController(); });
  exitButton->setAutoDefault(true);
  connectButton->setAutoDefault(true);

  auto combo = [this](int id, const QRect& units) {
    auto* widget = Add(id, new QComboBox(m_page), units);
    // The template's height is that of the closed box; the list drops down below it.
    widget->setFixedHeight(std::max(widget->sizeHint().height(), widget->height()));
    return widget;
  };
  QComboBox* rates = combo(kRateList, {276, 318, 60, 12});
  label(kPortLabel, "Порт:", {162, 320, 20, 8}, false);
  label(kRateLabel, "Скорость:", {234, 320, 36, 8}, false);
  QComboBox* ports = combo(kPortList, {186, 318, 42, 12});

  Add(kOnceCheck, new QCheckBox(QStringLiteral("Однократно"), m_page), {6, 342, 58, 10});
  auto* emulation = Add(kEmulationCheck, new QCheckBox(QStringLiteral("Режим эмуляции"), m_page), {174, 54, 84, 10});
  // A click, Space and an assistive tool's toggle all come as `toggled`; the dialog's own
  // SetChecked does not count as the user's.
  connect(emulation, &QCheckBox::toggled, this, [this] {
    if (!m_settingCheck) m_core.OnEmulationClicked();
  });
  label(kDateText, "нет", {112, 20, 46, 8}, false);
  QLabel* status = label(kStatusLine, "", {6, 306, 330, 8}, false);
  QPalette red = status->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  status->setPalette(red);
  auto* octal = Add(kOctalCheck, new QCheckBox(QStringLiteral("Восьмеричная система"), m_page), {71, 342, 92, 10});
  connect(octal, &QCheckBox::toggled, this, [this] {
    if (!m_settingCheck) OnOctalClicked();
  });

  for (int port = 1; port <= kPorts; ++port) ports->addItem(QStringLiteral("COM%1").arg(port));
  ShowPortDevices(*ports);
  QStringList rateTexts;
  for (const char* rate : kRates) rateTexts << QString::fromLatin1(rate);
  rateTexts.sort();  // the list is sorted, as its template asks
  rates->addItems(rateTexts);

  for (int id : {kMarkersLabel, kTimersLabel, kDateTitle, kInputsLabel, kOutputsLabel, kTimersCountLabel,
                 kPortLabel, kRateLabel, kEmulationCheck, kStatusLine}) {
    m_controls[id]->setFont(m_font);
  }
  // Labels and boxes whose bold text is wider than the template's room keep their text whole.
  for (int id : {kEmulationCheck, kOnceCheck, kOctalCheck}) {
    QWidget* box = m_controls[id];
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  }
}

void CCheckDlg::SetUpLists() {
  QStringList markerHeadings{QString(), QStringLiteral("№")};
  for (int column = 2; column < kMarkerColumns; ++column) markerHeadings << QString::number(column - 2);
  m_markersModel = new ListModel(
      markerHeadings, [this](int row, int column) { return MarkerCellText(m_core.m_markers, row, column); }, m_font,
      this);
  m_timersModel = new ListModel(
      {QString(), QStringLiteral("№"), QStringLiteral("Зачение таймера")},
      [this](int row, int column) { return TimerCellText(m_core.m_timers, row, column); }, m_font, this);

  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  auto setUp = [&](QTableView* list, ListModel* model) {
    list->setModel(model);
    list->setShowGrid(true);
    list->setEnabled(false);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(list->font()).height() + 2);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // columns are not resized
    list->horizontalHeader()->setHighlightSections(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control, as from any list; the arrows move within it.
    list->setTabKeyNavigation(false);
    list->setColumnWidth(0, 0);
    list->setColumnHidden(0, true);
  };
  setUp(m_listMarkers, m_markersModel);
  setUp(m_listTimers, m_timersModel);
  m_listMarkers->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listMarkers->setSelectionBehavior(QAbstractItemView::SelectItems);

  // The width of a list's client area less a vertical scroll bar, as the columns share it.
  auto clientWidth = [&](QTableView* list) { return list->width() - 2 * list->frameWidth() - scrollBar; };
  m_listTimers->setColumnWidth(1, kTimersNumberWidth);
  m_listTimers->setColumnWidth(2, clientWidth(m_listTimers) - kTimersNumberWidth);
  m_listMarkers->setColumnWidth(1, kMarkersNumberWidth);
  const int markerWidth = (clientWidth(m_listMarkers) - kMarkersNumberWidth) / kMarkersPerRow;
  for (int column = 2; column < kMarkerColumns; ++column) m_listMarkers->setColumnWidth(column, markerWidth);

  connect(m_listMarkers, &QTableView::clicked, this,
          [this](const QModelIndex& index) { m_core.OnMarkerClick(index.row(), index.column()); });
}

void CCheckDlg::ReadSettings() {
  QSettings settings(kOrganisation, kCheckApplication);
  settings.beginGroup(kCheckControlsGroup);
  m_pInputsView->m_x = settings.value(kInputsXKey, 0).toInt();
  m_pInputsView->m_y = settings.value(kInputsYKey, 0).toInt();
  m_pOutputsView->m_x = settings.value(kOutputsXKey, 0).toInt();
  m_pOutputsView->m_y = settings.value(kOutputsYKey, 0).toInt();
  const int left = settings.value(kMainXKey, 0).toInt();
  const int top = settings.value(kMainYKey, 0).toInt();
  // Both must be set, and the title bar must still lie on a screen; otherwise the default place.
  if (left != 0 && top != 0 && TitleBarReachable(QRect(QPoint(left, top), size()))) move(left, top);
  m_core.m_nPort = settings.value(kPortKey, kDefaultPort).toInt();
  SetSelection(kPortList, m_core.m_nPort);
  SetSelection(kRateList, settings.value(kRateKey, kDefaultRate).toInt());
}

void CCheckDlg::FitToScreen() {
  const QScreen* screen = QGuiApplication::screenAt(pos() + QPoint(kTitleBarGrip, kTitleBarHeight / 2));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame is not known before the window is shown: room for a title bar and thin borders.
  const QSize room = screen->availableGeometry().size() - QSize(2 * kFrameBorder, kTitleBarHeight + 2 * kFrameBorder);
  const QSize page = m_page->size();
  if (page.width() <= room.width() && page.height() <= room.height()) return;
  // Cut to the room, with the scroll bars that then appear.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  QSize shown = page.boundedTo(room);
  if (shown.height() < page.height()) shown.setWidth(std::min(page.width() + bar, room.width()));
  if (shown.width() < page.width()) shown.setHeight(std::min(page.height() + bar, room.height()));
  setFixedSize(shown);
}

void CCheckDlg::SaveSettings() {
  QSettings settings(kOrganisation, kCheckApplication);
  settings.beginGroup(kCheckControlsGroup);
  settings.setValue(kPortKey, Selection(kPortList));
  settings.setValue(kRateKey, Selection(kRateList));
  settings.setValue(kInputsXKey, m_pInputsView->m_x);
  settings.setValue(kInputsYKey, m_pInputsView->m_y);
  settings.setValue(kOutputsXKey, m_pOutputsView->m_x);
  settings.setValue(kOutputsYKey, m_pOutputsView->m_y);
  const QPoint corner = FrameRect(*this).topLeft();
  settings.setValue(kMainXKey, corner.x());
  settings.setValue(kMainYKey, corner.y());
  settings.sync();
}

void CCheckDlg::ListenForDisconnectRequests() {
  m_disconnectListener = std::make_unique<DisconnectListener>([this] { m_core.OnDisconnectRequest(); });
  if (!m_disconnectListener->IsOpen()) {
    std::cerr << "Check: the loader's disconnect request cannot be served: " << m_disconnectListener->Error()
              << "\n";
    // Said once, in the window the user looks at, once the dialog stands.
    const std::wstring text = kListenerFailedText + QString::fromStdString(m_disconnectListener->Error()).toStdWString() +
                              kListenerFailedConsequence;
    QTimer::singleShot(0, this, [this, text] { ShowMessage(kApplicationTitle, text, MessageIcon::Warning); });
    return;
  }
#ifndef _WIN32
  m_disconnectNotifier = new QSocketNotifier(static_cast<qintptr>(m_disconnectListener->Descriptor()),
                                             QSocketNotifier::Read, this);
  connect(m_disconnectNotifier, &QSocketNotifier::activated, this, [this] { m_disconnectListener->Poll(); });
#endif
  // On Windows the dialog's own message loop hands the request to the listener's window, on
  // this thread; there is nothing to watch.
}

void CCheckDlg::SetMessageSinks(MessageSink messages, QuestionSink questions) {
  m_messageSink = std::move(messages);
  m_questionSink = std::move(questions);
}

void CCheckDlg::OnOctalClicked() {
  const bool octal = IsChecked(kOctalCheck);
  m_pInputsView->SetNumberBase(octal);
  m_pOutputsView->SetNumberBase(octal);
}

bool CCheckDlg::ExitPath() {
  if (m_closing) return true;
  if (!m_core.ConfirmExit()) return false;
  SaveSettings();
  m_closing = true;
  return true;
}

void CCheckDlg::OnCancel() {
  if (ExitPath()) close();
}

void CCheckDlg::reject() { OnCancel(); }

void CCheckDlg::accept() {}  // the dialog's OK command does nothing

void CCheckDlg::closeEvent(QCloseEvent* event) {
  // Not the dialog's own handling, which would cancel once more.
  if (!ExitPath()) {
    event->ignore();
    return;
  }
  m_pInputsView->CloseWithOwner();
  m_pOutputsView->CloseWithOwner();
  event->accept();
}

QWidget* CCheckDlg::Control(int id) const {
  const auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : found->second;
}

void CCheckDlg::ShowMessage(const std::wstring& caption, const std::wstring& text, MessageIcon icon) {
  if (m_messageSink) {
    m_messageSink(FromWide(caption), FromWide(text), icon);
    return;
  }
  QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning, FromWide(caption),
                  FromWide(text), QMessageBox::Ok, this);
  box.exec();
}

bool CCheckDlg::AskYesNo(const std::wstring& caption, const std::wstring& text) {
  if (m_questionSink) return m_questionSink(FromWide(caption), FromWide(text));
  QMessageBox box(QMessageBox::Question, FromWide(caption), FromWide(text), QMessageBox::Yes | QMessageBox::No,
                  this);
  // The buttons speak the dialog's language whatever translations the desktop has.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void CCheckDlg::EnableControl(int id, bool enabled) {
  if (QWidget* control = Control(id)) control->setEnabled(enabled);
}

void CCheckDlg::SetReadOnly(int id, bool readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) edit->setReadOnly(readOnly);
}

void CCheckDlg::FocusControl(int id) {
  if (QWidget* control = Control(id)) control->setFocus();
}

std::wstring CCheckDlg::ControlText(int id) {
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdWString();
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    return combo->currentIndex() < 0 ? std::wstring() : combo->currentText().toStdWString();
  }
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdWString();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text().toStdWString();
  return {};
}

void CCheckDlg::SetControlText(int id, const std::wstring& text) {
  QWidget* control = Control(id);
  const QString shown = FromWide(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(shown);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(shown);
  }
}

bool CCheckDlg::IsChecked(int id) {
  auto* box = qobject_cast<QCheckBox*>(Control(id));
  return box != nullptr && box->isChecked();
}

void CCheckDlg::SetChecked(int id, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(Control(id))) {
    m_settingCheck = true;
    box->setChecked(checked);
    m_settingCheck = false;
  }
}

int CCheckDlg::Selection(int id) {
  auto* combo = qobject_cast<QComboBox*>(Control(id));
  return combo == nullptr ? -1 : combo->currentIndex();
}

void CCheckDlg::SetSelection(int id, int index) {
  auto* combo = qobject_cast<QComboBox*>(Control(id));
  if (combo == nullptr) return;
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void CCheckDlg::SetRowCount(int listId, int rows) {
  if (listId == kMarkersList) m_markersModel->SetRowCount(rows);
  if (listId == kTimersList) m_timersModel->SetRowCount(rows);
}

void CCheckDlg::SetInputLampCount(int count, bool manual) { m_pInputsView->SetLampCount(count, manual); }

void CCheckDlg::SetOutputLampCount(int count) { m_pOutputsView->SetLampCount(count); }

void CCheckDlg::UpdateLamps() {
  m_pInputsView->UpdateLamps();
  m_pOutputsView->UpdateLamps();
}

void CCheckDlg::StartPollTimer() { m_pollTimer->start(); }

void CCheckDlg::StopPollTimer() { m_pollTimer->stop(); }

void CCheckDlg::BringToTop() {
  raise();
  activateWindow();
}

void CCheckDlg::PostToDialog(std::function<void()> task) {
  // Queued on this dialog's thread; dropped by Qt when the dialog is gone first.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

}  // namespace quillon
