/*
 * Attaches to each port entry a tooltip of its name, device and origin, and keeps the box's own
 * tooltip in step with the chosen entry.
 */
#include "PortTips.h"

#include <QComboBox>

#include "PortNames.h"

namespace quillon {

void ShowPortDevices(QComboBox& box) {
  const std::vector<PortDevice> ports = ResolvePorts(box.count());
  for (const PortDevice& port : ports) {
    const QString tip = QString::fromStdString(PortName(port.port)) + QStringLiteral(": ") +
                        QString::fromStdWString(port.device.wstring()) + QLatin1Char('\n') +
                        QString::fromStdWString(PortOriginText(port));
    // port.port counts from 1, so COM3 lands on entry 2.
    box.setItemData(port.port - 1, tip, Qt::ToolTipRole);
  }
  auto follow = [&box] { box.setToolTip(box.itemData(box.currentIndex(), Qt::ToolTipRole).toString()); };
  QObject::connect(&box, &QComboBox::currentIndexChanged, &box, follow);
  follow();
}

}  // namespace quillon
