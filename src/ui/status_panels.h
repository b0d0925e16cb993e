// A status bar of text panels with fixed widths, left to right; what is beyond the last panel
// stays empty.
#pragma once

#include <QLabel>
#include <QWidget>
#include <vector>

namespace duduved {

class StatusPanels : public QWidget {
  Q_OBJECT

 public:
  explicit StatusPanels(QWidget* parent = nullptr);

  // Replaces the panels; every panel starts empty and left-aligned.
  void SetPanelWidths(const std::vector<int>& widths);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  QLabel* Panel(int index) const { return panels_.at(static_cast<size_t>(index)); }
  void SetPanelText(int index, const QString& text);
  QString PanelText(int index) const { return Panel(index)->text(); }

 signals:
  // Each text given to a panel, also when it is the text the panel had.
  void PanelTextSet(int index, const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlacePanels();

  std::vector<int> widths_;
  std::vector<QLabel*> panels_;
};

}  // namespace duduved
