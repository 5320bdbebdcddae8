#pragma once

#include <span>
#include <string_view>

namespace installer::ui {

// The installer's dialogs, described as dialog templates: sizes and places in
// dialog units, converted to pixels as Windows converts them for the dialog
// font "MS Sans Serif" at 8 points.

// Dialog resource ids.
inline constexpr int kUserDialog = 110;
inline constexpr int kStartupDialog = 111;
inline constexpr int kCompletionDialog = 112;
inline constexpr int kFilesDialog = 113;
inline constexpr int kLicenseDialog = 114;
inline constexpr int kReadmeDialog = 115;
inline constexpr int kCopyDialog = 116;

// Picture and icon resource ids.
inline constexpr int kStartupBitmap = 103;
inline constexpr int kDialogIcon = 116;

// Control ids. The ids are per dialog, so some numbers serve two dialogs.
inline constexpr int kNoId = -1;
inline constexpr int kButton1011 = 1011;  // the default button of every dialog that has one
inline constexpr int kButton1012 = 1012;  // Cancel, I Decline, View Readme
inline constexpr int kUserList = 1013;
inline constexpr int kStatusLine = 1048;
inline constexpr int kFirstFileCheckBox = 1045;  // 1045 to 1050
inline constexpr int kFirstFileTextField = 1053;  // 1053 to 1058
inline constexpr int kFilesDescription = 1052;
inline constexpr int kTextBox = 1049;  // the licence and readme text
inline constexpr int kProgressBar = 1054;
inline constexpr int kCopyText = 1055;

enum class ControlKind {
    DefaultButton,
    Button,
    ListBox,
    Text,         // static text, left-aligned, wrapped
    CentredText,  // static text, centred, wrapped
    Picture,      // a bitmap resource, the control sized to the bitmap
    StatusLine,   // static text in a sunken frame
    CheckBox,
    ReadOnlyEdit,  // multi-line, read-only
    ProgressBar,
};

// Style bits of a control.
inline constexpr unsigned kHidden = 1u << 0;   // not visible at first
inline constexpr unsigned kBorder = 1u << 1;   // a sunken border
inline constexpr unsigned kVScroll = 1u << 2;  // a vertical scroll bar

// A rectangle in dialog units or in pixels.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const DialogRect&, const DialogRect&) = default;
};

struct ControlResource {
    int id = kNoId;
    ControlKind kind = ControlKind::Text;
    // The caption; "&" marks the mnemonic of buttons and check boxes.
    std::string_view text;
    DialogRect place;  // in dialog units
    unsigned style = 0;
    int bitmap = 0;  // the bitmap resource of a picture
};

struct DialogResource {
    int id = 0;
    std::string_view caption;
    int width = 0;  // the client area, in dialog units
    int height = 0;
    std::span<const ControlResource> controls;
};

// The dialog template `id`, or nullptr when there is none of that id.
const DialogResource* findDialogResource(int id);

// Every dialog template, in id order.
std::span<const DialogResource> dialogResources();

// The dialog base units of "MS Sans Serif" at 8 points on a 96-dpi screen:
// four horizontal dialog units are kBaseUnitX pixels, eight vertical ones
// kBaseUnitY pixels.
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

// Dialog units to pixels, rounded to the nearest pixel as Windows' MulDiv
// rounds them.
int horizontalPixels(int dialogUnits);
int verticalPixels(int dialogUnits);
DialogRect toPixels(const DialogRect& dialogUnits);

}  // namespace installer::ui
