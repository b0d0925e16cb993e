// The FTP client's four events as the transfer view shows them.
#include "transfer/transfer_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duduved {
namespace {

// Records what the handlers do to the window, in order.
class RecordingView : public TransferView {
 public:
  void ShowView() override { calls.push_back("show"); }
  void HideView() override { calls.push_back("hide"); }
  void SetFileLabel(const std::string& text) override { calls.push_back("label " + text); }
  bool SetProgressMax(int64_t maximum) override {
    calls.push_back("max " + std::to_string(maximum));
    return true;
  }
  bool SetProgressPosition(int64_t position) override {
    calls.push_back("position " + std::to_string(position));
    return position <= 100;
  }
  void RepaintProgress() override { calls.push_back("repaint progress"); }
  void SetPanelText(int panel, const std::string& text) override {
    calls.push_back("panel " + std::to_string(panel) + " " + text);
  }
  void RepaintStatusBar() override { calls.push_back("repaint status"); }
  void RepaintNow() override { calls.push_back("repaint all"); }

  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(TransferViewTest, ConnectionEventsSetPanelOneAndRepaint) {
  RecordingView view;
  view.IdFTP1Connected();
  view.IdFTP1Disconnected();
  EXPECT_EQ((Calls{"panel 1 Tilkoblet", "repaint status", "panel 1 Frakoblet", "repaint status"}),
            view.calls);
}

TEST(TransferViewTest, WorkBeginNamesTheDirection) {
  const struct {
    int mode;
    Calls calls;
  } cases[] = {
      {0, {"panel 1 Laster ned data", "repaint status"}},  // read: a fetch
      {1, {"panel 1 Laster opp data", "repaint status"}},  // write: a store
      {2, {"repaint status"}},  // any other direction leaves the panel as it was
  };
  for (const auto& c : cases) {
    RecordingView view;
    view.IdFTP1WorkBegin(static_cast<TWorkMode>(c.mode), 12345);
    EXPECT_EQ(c.calls, view.calls) << "mode " << c.mode;
  }
}

TEST(TransferViewTest, WorkMovesTheBarAndCountsInPanelZero) {
  RecordingView view;
  view.IdFTP1Work(TWorkMode::kWrite, 42);
  // A refused position still repaints the bar and counts.
  view.IdFTP1Work(TWorkMode::kRead, 5000000000);
  EXPECT_EQ(
      (Calls{"position 42", "repaint progress", "panel 0 42", "repaint status",
             "position 5000000000", "repaint progress", "panel 0 5000000000", "repaint status"}),
      view.calls);
}

}  // namespace
}  // namespace duduved
