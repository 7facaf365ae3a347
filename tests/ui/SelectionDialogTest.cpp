// The real modal "Select Filter" dialog, opened through selectAndApply and driven from a second
// thread: its list, the OK/Cancel/Escape rules, the fields it leaves in the host, its owner.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "DialogBoxObserver.h"
#include "DialogDriver.h"
#include "host/FilterHostInternal.h"
#include "support/TestSupport.h"

namespace {

using uitest::DialogBoxCall;
using uitest::DialogDriver;
using uitest::DialogScript;
using uitest::DialogView;

// The names of the fixture module under ui/set, in resource order, which is catalog order.
const std::vector<std::string> setNames = {"Blur More", "Emboss", "Find Edges", "Emboss", "", "Solarize"};

// The fixture under ui/longest: 255 characters, the longest name a property list can carry.
std::string longestName() {
  // Twelve letters and spaces plus the trailing space make 13 characters a round: 19 rounds give
  // 247, the twentieth gives 260, and resize cuts that to 254. The closing "!" is the 255th, so a
  // name shortened by even one character no longer matches.
  std::string name;
  while (name.size() < 254) name += "Longest name ";
  name.resize(254);
  return name + "!";
}

std::string folderOf(const char* fixture) {
  return fixture == nullptr ? testsupport::scratchFolder("ui-empty") : testsupport::fixtureFolder(fixture);
}

FilterHostInternal* fieldsOf(const testsupport::HostPtr& host) { return static_cast<FilterHostInternal*>(host.get()); }

// One opening seen from three sides: what selectAndApply returned, what the driver thread read
// from the window, and what the observer recorded of the library's DialogBoxParamW call.
struct Outcome {
  bool applied = false;
  DialogView view;
  DialogBoxCall call;
};

class SelectionDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The observer has to be in place before any test opens a dialog, because open() takes the
    // call's arguments and result from it.
    ASSERT_TRUE(uitest::observeLibraryDialogs()) << "filterhost.dll imports no DialogBoxParamW";
    host_->unloadFilters();
    // The factor 19 is odd, so the 18 bytes all differ even after wrapping at 256: byte 14 is 266
    // and is stored as 10. A changed or moved byte therefore shows up against original_.
    for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<unsigned char>(i * 19);
    original_ = pixels_;
  }
  void TearDown() override { host_->unloadFilters(); }

  void load(const char* fixture) { host_->loadFilters(folderOf(fixture).c_str()); }

  // Opens the dialog through selectAndApply while the script drives it.
  Outcome open(DialogScript script, HWND parent = nullptr) {
    // The order matters. The old record is cleared first, so a dialog that never opens cannot pass
    // with the previous call's data. The driver starts before selectAndApply, which blocks this
    // thread while the dialog is open, and finish() comes before anything the script wrote is
    // read.
    uitest::resetLastDialogCall();
    DialogDriver driver(std::move(script));
    Outcome outcome;
    outcome.applied = host_->selectAndApply(&image_, parent);
    outcome.view = driver.finish();
    outcome.call = uitest::lastDialogCall();
    return outcome;
  }

  static void expectDriven(const Outcome& outcome) {
    ASSERT_TRUE(outcome.call.made) << "the library opened no dialog";
    ASSERT_TRUE(outcome.view.appeared) << "no visible \"Select Filter\" window; DialogBoxParamW gave "
                                       << outcome.call.result;
    EXPECT_FALSE(outcome.view.closedByWatchdog) << "the dialog did not close on its own";
  }

  testsupport::HostPtr host_ = testsupport::newHost();
  // Must stay declared before image_, whose initializer takes its size and data pointer. SetUp
  // writes the elements in place and never resizes the vector, so that pointer stays good.
  std::vector<unsigned char> pixels_ = std::vector<unsigned char>(2 * 3 * 3);
  std::vector<unsigned char> original_;
  ImageBuffer image_{static_cast<int>(pixels_.size()), 2, 3, pixels_.data()};
};

// "Two changes, the last counts" becomes "TwoChangesTheLastCounts".
std::string testNameOf(const char* what) {
  // Test names may hold only letters, digits and underscores, so other characters are dropped and
  // merely start a new word. "Third item, OK" becomes "ThirdItemOK": capitals inside a word are
  // kept.
  std::string name;
  bool wordStart = true;
  for (const char* c = what; *c; ++c) {
    // The character functions need a value in the range of unsigned char; a negative plain char
    // would be undefined behaviour.
    const unsigned char letter = static_cast<unsigned char>(*c);
    if (!std::isalnum(letter)) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(letter)) : static_cast<char>(letter);
    wordStart = false;
  }
  return name;
}

// --- the list ---------------------------------------------------------------------------------

struct ListCase {
  const char* what;
  const char* fixture;  // null: an empty folder
  std::vector<std::string> names;
};

// GoogleTest finds this overload by argument type and prints the label in its messages instead of
// the raw bytes of the row. The other case types have one for the same reason.
void PrintTo(const ListCase& row, std::ostream* out) { *out << row.what; }

class SelectionDialogList : public SelectionDialog, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SelectionDialogList, ShowsTheCatalogInOrderWithOkDisabled) {
  load(GetParam().fixture);
  Outcome outcome = open([](HWND dialog, DialogView&) { uitest::clickButton(dialog, IDCANCEL); });
  ASSERT_NO_FATAL_FAILURE(expectDriven(outcome));
  EXPECT_EQ(outcome.view.items, GetParam().names);
  // DialogView starts with okEnabledAtOpen true, so this passes only if the driver really read a
  // disabled button.
  EXPECT_FALSE(outcome.view.okEnabledAtOpen);
  EXPECT_FALSE(outcome.applied);
  EXPECT_FALSE(fieldsOf(host_)->state.hasSelection());
  // The dialog call gives 0 for leaving by Cancel and 1 for leaving by OK, here and in the tests
  // below.
  EXPECT_EQ(outcome.call.result, 0);
  EXPECT_EQ(pixels_, original_);
}

INSTANTIATE_TEST_SUITE_P(Catalogs, SelectionDialogList,
                         ::testing::Values(ListCase{"Empty", nullptr, {}},
                                           ListCase{"One filter", "ui/solo", {"Solo Filter"}},
                                           ListCase{"Repeated and empty names", "ui/set", setNames}),
                         [](const auto& info) { return testNameOf(info.param.what); });

// --- confirming a choice ----------------------------------------------------------------------

enum class Confirm { okButton, enterKey };

struct ChoiceCase {
  const char* what;
  const char* fixture;
  // Each entry is a separate selection change sent while the same dialog is open. The row with {5,
  // 3} passes over "Solarize" and must end on index 3.
  std::vector<int> choices;  // selection changes in order; the last one counts
  Confirm confirm;
  int index;
  std::string name;
};

void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.what; }

class SelectionDialogChoice : public SelectionDialog, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SelectionDialogChoice, RecordsTheLastChoiceAndAppliesIt) {
  const ChoiceCase& choice = GetParam();
  load(choice.fixture);
  // Puts another name into the state before the dialog opens. On a new host filterName() is
  // already "", so without this the "Empty name" row could not tell a recorded empty name from one
  // that was never written.
  fieldsOf(host_)->state.dialogConfirmed("sentinel");
  bool okEnabledAfterChoice = false;
  // The script runs on the driver's thread and captures locals by reference. This works because
  // open() returns only after finish() has waited for that thread.
  Outcome outcome = open([&](HWND dialog, DialogView&) {
    for (int index : choice.choices) uitest::chooseItem(dialog, index);
    // Has to be read before the dialog is confirmed, since the button is gone once the window
    // closes.
    okEnabledAfterChoice = uitest::okEnabled(dialog);
    if (choice.confirm == Confirm::okButton) {
      uitest::clickButton(dialog, IDOK);
    } else {
      uitest::pressKey(dialog, VK_RETURN);
    }
  });
  ASSERT_NO_FATAL_FAILURE(expectDriven(outcome));
  EXPECT_FALSE(outcome.view.okEnabledAtOpen);
  EXPECT_TRUE(okEnabledAfterChoice);
  EXPECT_EQ(outcome.call.result, 1);
  EXPECT_TRUE(outcome.applied) << "the do-nothing filter should run to its end";
  EXPECT_TRUE(fieldsOf(host_)->state.hasSelection());
  // The index is what identifies the filter: ui/set holds "Emboss" at 1 and at 3, so the name
  // check below could not tell these two apart.
  EXPECT_EQ(fieldsOf(host_)->state.selectedIndex(), choice.index);
  EXPECT_EQ(std::string(fieldsOf(host_)->state.filterName()), choice.name);
  EXPECT_NE(fieldsOf(host_)->state.instanceId(), -1) << "the chosen filter was loaded and run";
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SelectionDialogChoice,
    ::testing::Values(ChoiceCase{"Third item, OK", "ui/set", {2}, Confirm::okButton, 2, "Find Edges"},
                      // The second "Emboss": the index, not the name, tells the entries apart.
                      ChoiceCase{"Two changes, the last counts", "ui/set", {5, 3}, Confirm::okButton, 3, "Emboss"},
                      ChoiceCase{"Empty name", "ui/set", {4}, Confirm::okButton, 4, ""},
                      ChoiceCase{"Only filter, Enter key", "ui/solo", {0}, Confirm::enterKey, 0, "Solo Filter"},
                      ChoiceCase{"Longest name", "ui/longest", {0}, Confirm::okButton, 0, longestName()}),
    [](const auto& info) { return testNameOf(info.param.what); });

// --- leaving without a choice -----------------------------------------------------------------

struct CloseCase {
  const char* what;
  // A plain function pointer is enough, as the lambdas in the table capture nothing. The test
  // wraps it in a second lambda because a DialogScript also takes the view.
  void (*close)(HWND dialog);
};

void PrintTo(const CloseCase& row, std::ostream* out) { *out << row.what; }

class SelectionDialogClose : public SelectionDialog, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SelectionDialogClose, RightAfterOpeningClearsOnlyHasSelection) {
  load("ui/set");
  // Sentinels: an earlier choice that cancelling must neither apply nor erase.
  FilterHostInternal* fields = fieldsOf(host_);
  // Index 5 is a real entry of ui/set, so if cancelling were taken for a choice, there would be a
  // filter to run and instanceId() would no longer be -1.
  fields->state.select(5, "Earlier choice");
  auto close = GetParam().close;
  Outcome outcome = open([close](HWND dialog, DialogView&) { close(dialog); });
  ASSERT_NO_FATAL_FAILURE(expectDriven(outcome));
  EXPECT_EQ(outcome.call.result, 0);
  EXPECT_FALSE(outcome.applied);
  EXPECT_FALSE(fields->state.hasSelection());
  EXPECT_EQ(fields->state.selectedIndex(), 5);
  EXPECT_STREQ(fields->state.filterName(), "Earlier choice");
  EXPECT_EQ(fields->state.instanceId(), -1) << "nothing may have run";
  EXPECT_EQ(pixels_, original_);
}

INSTANTIATE_TEST_SUITE_P(Ways, SelectionDialogClose,
                         ::testing::Values(CloseCase{"Cancel button", [](HWND d) { uitest::clickButton(d, IDCANCEL); }},
                                           CloseCase{"Escape key", [](HWND d) { uitest::pressKey(d, VK_ESCAPE); }},
                                           CloseCase{"Cancel command",
                                                     [](HWND d) { uitest::sendCommand(d, IDCANCEL); }}),
                         [](const auto& info) { return testNameOf(info.param.what); });

TEST_F(SelectionDialog, CancelAfterChoosingKeepsIndexAndEarlierName) {
  load("ui/set");
  Outcome first = open([](HWND dialog, DialogView&) {
    uitest::chooseItem(dialog, 1);
    uitest::clickButton(dialog, IDOK);
  });
  ASSERT_NO_FATAL_FAILURE(expectDriven(first));
  ASSERT_TRUE(first.applied);
  // Kept as a plain number before the second dialog opens, so that the last check can show that
  // cancelling ran no other filter.
  const int firstInstance = fieldsOf(host_)->state.instanceId();

  Outcome second = open([](HWND dialog, DialogView&) {
    uitest::chooseItem(dialog, 3);
    uitest::clickButton(dialog, IDCANCEL);
  });
  ASSERT_NO_FATAL_FAILURE(expectDriven(second));
  EXPECT_FALSE(second.view.okEnabledAtOpen) << "a new dialog starts without a choice";
  EXPECT_EQ(second.call.result, 0);
  EXPECT_FALSE(second.applied);
  EXPECT_FALSE(fieldsOf(host_)->state.hasSelection());
  // A selection change stores its index at once, and Cancel does not take it back: the first
  // dialog left 1, the second moves it to 3. Code that reads selectedIndex() must therefore ask
  // hasSelection() first.
  EXPECT_EQ(fieldsOf(host_)->state.selectedIndex(), 3);
  EXPECT_STREQ(fieldsOf(host_)->state.filterName(), "Emboss");
  EXPECT_EQ(fieldsOf(host_)->state.instanceId(), firstInstance);
}

// OK is disabled until this dialog's first selection change. A stray OK command before that
// must not confirm the index that an earlier, cancelled dialog left in selectedIndex.
TEST_F(SelectionDialog, OkCommandBeforeAnyChoiceConfirmsNothing) {
  load("ui/set");
  Outcome first = open([](HWND dialog, DialogView&) {
    uitest::chooseItem(dialog, 2);
    uitest::clickButton(dialog, IDCANCEL);
  });
  ASSERT_NO_FATAL_FAILURE(expectDriven(first));
  // Sets the scene for the second dialog: unless index 2 is really left behind, a stray OK would
  // have nothing to confirm by mistake.
  ASSERT_EQ(fieldsOf(host_)->state.selectedIndex(), 2);

  // The command goes straight to the dialog because the OK button is still disabled at this point,
  // so the usual click is not the way to produce it.
  Outcome second = open([](HWND dialog, DialogView&) { uitest::sendCommand(dialog, IDOK); });
  ASSERT_NO_FATAL_FAILURE(expectDriven(second));
  // OK closes the dialog with 1 even though nothing was chosen. The result alone is thus no proof
  // of a choice; hasSelection() decides whether a filter is applied.
  EXPECT_EQ(second.call.result, 1);
  EXPECT_FALSE(second.applied);
  EXPECT_FALSE(fieldsOf(host_)->state.hasSelection());
  // The change to index 2 in the cancelled dialog recorded no name, otherwise "Find Edges" would
  // stand here.
  EXPECT_STREQ(fieldsOf(host_)->state.filterName(), "");
  EXPECT_EQ(fieldsOf(host_)->state.instanceId(), -1);
  EXPECT_EQ(pixels_, original_);
}

// --- how it is opened ---------------------------------------------------------------------------

class SelectionDialogOwner : public SelectionDialog, public ::testing::WithParamInterface<bool> {};

TEST_P(SelectionDialogOwner, IsOwnedByTheParentPassedIn) {
  const bool withParent = GetParam();
  HWND parent = nullptr;
  if (withParent) {
    parent = CreateWindowExA(0, "STATIC", "Image window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent, nullptr) << "no window, error " << GetLastError();
  }
  load("ui/solo");
  Outcome outcome = open([](HWND dialog, DialogView&) { uitest::clickButton(dialog, IDCANCEL); }, parent);
  ASSERT_NO_FATAL_FAILURE(expectDriven(outcome));
  EXPECT_EQ(outcome.view.owner, parent);
  EXPECT_EQ(outcome.call.parent, parent);
  // From the host object's own module, template 101, with the dialog's own session (its names and
  // its choice) as init parameter: the dialog is handed no host.
  EXPECT_EQ(outcome.call.instance, fieldsOf(host_)->moduleHandle);
  EXPECT_EQ(outcome.call.templateName, 101u);
  EXPECT_NE(outcome.call.initParam, 0);
  EXPECT_NE(outcome.call.initParam, reinterpret_cast<LPARAM>(host_.get()));
  if (withParent) {
    EXPECT_FALSE(outcome.view.ownerEnabledWhileOpen) << "a modal dialog disables its owner";
    EXPECT_TRUE(IsWindowEnabled(parent)) << "the owner is enabled again after the dialog";
    DestroyWindow(parent);
  }
}

INSTANTIATE_TEST_SUITE_P(Parents, SelectionDialogOwner, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "RealWindow" : "None"); });

// The procedure itself, opened on the library's template without a host object: the list stays
// empty, and no command or selection change may reach for the missing host.
struct NullHostCase {
  const char* what;
  void (*close)(HWND dialog);
  INT_PTR result;
};

void PrintTo(const NullHostCase& row, std::ostream* out) { *out << row.what; }

class SelectionDialogNullHost : public SelectionDialog, public ::testing::WithParamInterface<NullHostCase> {};

TEST_P(SelectionDialogNullHost, ListsNothingAndClosesSafely) {
  load("ui/set");
  Outcome first = open([](HWND dialog, DialogView&) { uitest::clickButton(dialog, IDCANCEL); });
  ASSERT_NO_FATAL_FAILURE(expectDriven(first));
  ASSERT_NE(first.call.procedure, nullptr);

  auto close = GetParam().close;
  DialogDriver driver([close](HWND dialog, DialogView&) {
    uitest::chooseItem(dialog, 0);
    close(dialog);
  });
  const INT_PTR result = DialogBoxParamA(first.call.instance, MAKEINTRESOURCEA(101), nullptr, first.call.procedure, 0);
  DialogView view = driver.finish();
  ASSERT_TRUE(view.appeared) << "DialogBoxParamA gave " << result;
  EXPECT_FALSE(view.closedByWatchdog);
  EXPECT_EQ(view.items, std::vector<std::string>{});
  EXPECT_EQ(result, GetParam().result);
  EXPECT_FALSE(fieldsOf(host_)->state.hasSelection()) << "no other host object is written";
}

INSTANTIATE_TEST_SUITE_P(Ways, SelectionDialogNullHost,
                         ::testing::Values(NullHostCase{"OK command", [](HWND d) { uitest::sendCommand(d, IDOK); }, 1},
                                           NullHostCase{"Cancel button",
                                                        [](HWND d) { uitest::clickButton(d, IDCANCEL); }, 0}),
                         [](const auto& info) { return testNameOf(info.param.what); });

// --- layout -------------------------------------------------------------------------------------

// Template positions and sizes in dialog units, in template order, which is the order of the
// dialog's child windows. A drop-down list is as tall as its edit field, not its template height.
struct ControlPlace {
  int x, y, cx, cy;
  // False for the filter list alone, whose height the layout test leaves unchecked.
  bool templateHeight;
};
const ControlPlace controlPlaces[] = {
    {9, 15, 167, 79, false}, {71, 69, 50, 14, true}, {126, 68, 50, 14, true},
    {107, 31, 62, 8, true},  {10, 3, 50, 8, true},
};

std::vector<RECT> childPlaces(HWND dialog) {
  std::vector<RECT> places;
  // Visits direct children only, so windows that a control creates inside itself do not add
  // entries.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place;
    GetWindowRect(child, &place);
    // With a count of 2 the rectangle is converted as its two corner points, from screen to client
    // coordinates. The results then do not depend on where the dialog stands on the screen.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    places.push_back(place);
  }
  return places;
}

TEST_F(SelectionDialog, ControlsSitWhereTheTemplatePutsThemAndStayOnResize) {
  load("ui/set");
  std::vector<RECT> positions, sizes, before, after;
  RECT frameBefore{}, frameAfter{};
  // All measuring happens inside the script, because MapDialogRect and the child windows need the
  // open dialog. The vectors are compared only after it has closed.
  Outcome outcome = open([&](HWND dialog, DialogView&) {
    for (const ControlPlace& place : controlPlaces) {
      // The dialog manager converts position and size each on its own, so map them apart.
      RECT position{place.x, place.y, 0, 0}, size{0, 0, place.cx, place.cy};
      // Rounding makes the difference. With a horizontal base unit of 7, x 10 gives 17.5, rounded
      // to 18, and width 50 gives 87.5, rounded to 88, so the right edge is 106; mapping the edge
      // 60 directly gives 105.
      MapDialogRect(dialog, &position);
      MapDialogRect(dialog, &size);
      positions.push_back(position);
      sizes.push_back(size);
    }
    before = childPlaces(dialog);
    GetWindowRect(dialog, &frameBefore);
    // Grows the frame by 120 by 80 pixels. SWP_NOMOVE makes the two zeros before the size
    // irrelevant, so the dialog keeps its place.
    SetWindowPos(dialog, nullptr, 0, 0, frameBefore.right - frameBefore.left + 120,
                 frameBefore.bottom - frameBefore.top + 80, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(dialog, &frameAfter);
    after = childPlaces(dialog);
    uitest::clickButton(dialog, IDCANCEL);
  });
  ASSERT_NO_FATAL_FAILURE(expectDriven(outcome));
  // The table, positions and sizes all have one entry for each control, so this count must hold
  // before they are indexed together.
  ASSERT_EQ(before.size(), std::size(controlPlaces));
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i + 1));
    EXPECT_EQ(before[i].left, positions[i].left);
    EXPECT_EQ(before[i].top, positions[i].top);
    // The size rectangle starts at 0, so its right and bottom edges are the width and height
    // themselves.
    EXPECT_EQ(before[i].right - before[i].left, sizes[i].right);
    if (controlPlaces[i].templateHeight) {
      EXPECT_EQ(before[i].bottom - before[i].top, sizes[i].bottom);
    }
  }
  // Shows that the resize took effect; otherwise the unchanged control places below would prove
  // nothing.
  EXPECT_GT(frameAfter.right - frameAfter.left, frameBefore.right - frameBefore.left)
      << "the sizing frame lets the dialog grow";
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i + 1) + " after resizing");
    EXPECT_TRUE(EqualRect(&before[i], &after[i]));
  }
}

// --- the README picture -------------------------------------------------------------------------

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Holds the dialog open, with a filter chosen, while take-screenshot.sh grabs the display.
TEST_F(SelectionDialog, HoldsStillForAScreenshot) {
  const char* folder = std::getenv("FILTERHOST_SCREENSHOT_DIR");
  // Leaves the test at once when the variable is not set, so an ordinary run neither opens the
  // dialog nor waits.
  if (folder == nullptr) GTEST_SKIP() << "only run by take-screenshot.sh";
  const std::string markers = folder;
  load("ui/set");
  bool shotTaken = false;
  Outcome outcome = open([&](HWND dialog, DialogView&) {
    uitest::chooseItem(dialog, 2);
    // Paints the dialog and its controls before the marker appears, so the picture cannot catch a
    // list that still lacks the chosen name.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The temporary stream is closed at the end of this statement, so the marker is complete
    // before the wait begins.
    std::ofstream(markers + "\\dialog-open") << "open\n";
    // At most 400 rounds of 50 milliseconds, 20 seconds in all, ending early once the answer file
    // exists. The sleep is on the driver's thread, so the dialog's own thread goes on handling
    // messages.
    for (int waited = 0; waited < 20000 && !shotTaken; waited += 50) {
      Sleep(50);
      shotTaken = fileExists(markers + "\\shot-taken");
    }
    // Reached with or without an answer, so a script that stays silent fails the final check and
    // does not leave the dialog open.
    uitest::clickButton(dialog, IDCANCEL);
  });
  ASSERT_NO_FATAL_FAILURE(expectDriven(outcome));
  EXPECT_TRUE(shotTaken) << "the screenshot script did not answer";
}

}  // namespace
