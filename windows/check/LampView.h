#pragma once
// What the inputs and the outputs windows have in common: a small tool window of the debugger's
// dialog with a lamp and a number for each bit of one image, twelve to a row, of which it shows
// as many as the controller has. It appears beside the dialog unless it has a place of its own,
// and remembers where it stood when it is hidden.
#include <QFont>
#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>

#include "LampImages.h"

class QLabel;

namespace quillon {

class CLightCheck;

class CLampView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLampCount = 255;
  static constexpr int kLampsPerRow = 12;
  // The property that holds a control's identifier, as the dialog's handlers know it.
  static constexpr char kControlIdProperty[] = "controlId";

  // What tells one window from the other.
  struct Layout {
    const char* bitmap;   // the lamp pictures (LampImages)
    QPoint firstCell;     // the origin of cell 0; the lamp hangs below it, the number stands on it
    int rowStep;          // from one row of cells to the next
    int labelHeight;      // the number's height, up to the cell's origin
    int (*lampId)(int lamp);
    bool leftOfOwner;     // where the window appears by default: left or right of the dialog
  };

  // Where the window stood, its frame's top-left corner on the screen; both 0 means nowhere yet,
  // and then it appears beside the dialog. The dialog keeps them in its settings.
  int m_x = 0;
  int m_y = 0;
  // The number of lamps shown, 0 to kLampCount.
  int m_count = 0;

  // Lamp i and its number stand for bit i of the image. The window alone shows and hides them.
  std::array<CLightCheck*, kLampCount> m_lamps{};
  std::array<QLabel*, kLampCount> m_labels{};

  // Numbers the lamps in octal or in decimal.
  void SetNumberBase(bool octal);

  // Closes the window with its dialog: the only close it accepts.
  void CloseWithOwner();

 protected:
  // A hidden window owned by `owner`, with all its lamps and numbers, hidden too. `image` holds
  // the 16 words of the bits shown, bit i being bit i mod 16 of word i / 16; it is not owned.
  CLampView(const Layout& layout, const QString& title, std::uint16_t* image, QWidget* owner);

  // The origin of cell i: its number stands on it, its lamp hangs from it.
  QPoint CellOrigin(int i) const;

  // Shows the first n lamps (clamped to 0 to kLampCount) and places the window, or hides it and
  // remembers its place when n is 0 or less. Every lamp starts unlit. `manual` goes to
  // ShowCellExtras.
  void ShowLamps(int n, bool manual);
  // A window's controls of cell i besides the number and the lamp.
  virtual void HideCellExtras(int /*i*/) {}
  virtual void ShowCellExtras(int /*i*/, bool /*manual*/) {}

  std::uint16_t* m_pImage;

  void closeEvent(QCloseEvent* event) override;

 private:
  // The frame's size less the client's: the window's own once known, else the owner's.
  QSize FrameSize() const;

  // Beside the owner, vertically centred on it, for a window of `outer` size, frame included.
  QPoint PlaceBesideOwner(const QSize& outer) const;

  const Layout m_layout;
  QFont m_font;
  LampImages m_images;
  bool m_closeAllowed = false;
};

}  // namespace quillon
