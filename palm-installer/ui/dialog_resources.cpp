/*
 * Holds the fixed layout tables of the installer's dialogs and the arithmetic that turns dialog
 * units into pixels. Each dialog entry refers to a separate table of controls, and a lookup by id
 * yields a pointer into these constants, valid for the whole run. InstallerDialog walks the
 * controls in table order to build its widgets, while the flow finds them again by id, so ids and
 * order here are part of the behaviour.
 */
#include "dialog_resources.h"

#include <algorithm>
#include <array>

namespace installer::ui {

namespace {

using K = ControlKind;

constexpr std::array kUserControls{
    ControlResource{kButton1011, K::DefaultButton, "C&ontinue", {202, 74, 50, 14}},
    ControlResource{kButton1012, K::Button, "&Cancel", {149, 74, 50, 14}},
    ControlResource{kUserList, K::ListBox, "", {7, 7, 119, 80}, kBorder | kVScroll},
    ControlResource{kNoId, K::Text, "Select a user to install the selected Palm-OS format file(s).",
                    {133, 12, 107, 34}},
};

constexpr std::array kStartupControls{
    ControlResource{kNoId, K::Picture, "", {14, 9, 232, 52}, 0, kStartupBitmap},
    ControlResource{kStatusLine, K::StatusLine, "", {13, 64, 233, 12}},
    ControlResource{kNoId, K::CentredText, "Initializing FennowInstall.  Please wait...", {11, 79, 237, 8}},
};

// View Readme starts hidden; the copy step shows it when the configuration goes on with a readme.
constexpr std::array kCompletionControls{
    ControlResource{kNoId, K::Text,
                    "Installation Complete\n\nThe selected file(s) have been marked for installation.  "
                    "HotSync to transfer the data to the handheld.",
                    {8, 8, 243, 61}},
    ControlResource{kButton1012, K::Button, "&View Readme", {128, 74, 71, 14}, kHidden},
    ControlResource{kButton1011, K::DefaultButton, "&Close", {202, 74, 50, 14}},
};

// Six rows, each with a check box and a text at nearly the same place, both hidden. The flow shows
// at most one of the two per row and finds it by adding the row index to the first id, so both id
// runs must stay consecutive. Row 2, for example, is check box 1047 or text 1055, both at y 35.
constexpr std::array kFilesControls{
    ControlResource{1045, K::CheckBox, "HotSync File1", {11, 9, 134, 10}, kHidden},
    ControlResource{1046, K::CheckBox, "HotSync File2", {11, 22, 135, 10}, kHidden},
    ControlResource{1047, K::CheckBox, "HotSync File3", {11, 35, 135, 10}, kHidden},
    ControlResource{1048, K::CheckBox, "HotSync File4", {11, 48, 135, 10}, kHidden},
    ControlResource{1049, K::CheckBox, "HotSync File5", {11, 61, 135, 10}, kHidden},
    ControlResource{1050, K::CheckBox, "HotSync File6", {11, 74, 135, 10}, kHidden},
    ControlResource{1053, K::Text, "Static", {23, 9, 122, 10}, kHidden},
    ControlResource{1054, K::Text, "Static", {24, 22, 122, 10}, kHidden},
    ControlResource{1055, K::Text, "Static", {24, 35, 122, 10}, kHidden},
    ControlResource{1056, K::Text, "Static", {24, 48, 122, 10}, kHidden},
    ControlResource{1057, K::Text, "Static", {24, 61, 122, 10}, kHidden},
    ControlResource{1058, K::Text, "Static", {24, 74, 122, 10}, kHidden},
    ControlResource{kFilesDescription, K::ReadOnlyEdit, "", {152, 9, 99, 59}},
    ControlResource{kButton1012, K::Button, "&Cancel", {149, 74, 50, 14}},
    ControlResource{kButton1011, K::DefaultButton, "C&ontinue", {202, 74, 50, 14}},
};

constexpr std::array kLicenseControls{
    ControlResource{kTextBox, K::ReadOnlyEdit, "", {7, 8, 244, 142}, kBorder | kVScroll},
    ControlResource{kNoId, K::Text, "Accept the License Agreement?", {8, 156, 138, 10}},
    ControlResource{kButton1012, K::Button, "I &Decline", {149, 154, 50, 14}},
    ControlResource{kButton1011, K::DefaultButton, "I &Accept", {202, 154, 50, 14}},
};

constexpr std::array kReadmeControls{
    ControlResource{kTextBox, K::ReadOnlyEdit, "", {7, 8, 244, 142}, kBorder | kVScroll},
    ControlResource{kButton1011, K::DefaultButton, "&Close", {202, 154, 50, 14}},
};

// Both ids also belong to text fields of the files dialog, so code that updates them must first
// check which dialog is open.
constexpr std::array kCopyControls{
    ControlResource{kCopyText, K::CentredText, "Copying File...", {7, 20, 245, 26}},
    ControlResource{kProgressBar, K::ProgressBar, "", {10, 55, 238, 14}},
};

// The entries hold spans over the tables above, not copies, so those tables need static storage.
// Keep the ids ascending, as dialogResources() promises that order.
constexpr std::array kDialogs{
    DialogResource{kUserDialog, "Install to User...", 259, 95, kUserControls},
    DialogResource{kStartupDialog, "FennowInstall", 259, 95, kStartupControls},
    DialogResource{kCompletionDialog, "Installation Complete", 259, 95, kCompletionControls},
    DialogResource{kFilesDialog, "Files to install...", 259, 95, kFilesControls},
    DialogResource{kLicenseDialog, "License Agreement", 259, 175, kLicenseControls},
    DialogResource{kReadmeDialog, "Readme", 259, 175, kReadmeControls},
    DialogResource{kCopyDialog, "Copying Files...", 259, 95, kCopyControls},
};

// a * b / c rounded half away from zero, as Windows' MulDiv does.
int mulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    // Adding half the divisor before the truncating division gives the rounding. 7 horizontal
    // units give 42 + 2 = 44, and 44 / 4 = 11 for an exact 10.5. For a negative product the half
    // is subtracted: -3 units give -18 - 2 = -20, so -5 for an exact -4.5.
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

const DialogResource* findDialogResource(int id) {
    const auto it = std::find_if(kDialogs.begin(), kDialogs.end(),
                                 [id](const DialogResource& d) { return d.id == id; });
    return it == kDialogs.end() ? nullptr : &*it;
}

std::span<const DialogResource> dialogResources() { return kDialogs; }

// A dialog 259 units wide becomes 1554 / 4 = 388.5, so 389 pixels; 95 units of height become 1235
// / 8, so 154 pixels.
int horizontalPixels(int dialogUnits) { return mulDiv(dialogUnits, kBaseUnitX, 4); }
int verticalPixels(int dialogUnits) { return mulDiv(dialogUnits, kBaseUnitY, 8); }

// Width and height are rounded on their own, not derived from rounded edges. The user list at x 7,
// width 119, becomes x 11, width 179 and so ends at pixel 190, although its right edge of 126
// units alone would convert to 189.
DialogRect toPixels(const DialogRect& du) {
    return {horizontalPixels(du.x), verticalPixels(du.y), horizontalPixels(du.width),
            verticalPixels(du.height)};
}

}  // namespace installer::ui
