#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QWidget>

class DrawingManager;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class ResourceBundle;

// The light grey of the drawing windows and the grey of their bars.
namespace drawingui {
inline const QColor WINDOW_GREY{192, 192, 192};
inline const QColor BAR_GREY{198, 198, 198};
// The text of a bundle key.
QString text(const ResourceBundle& bundle, const char* key);
// A widget of fixed content size with the light grey background.
void makeGreyWindow(QWidget& w, int width, int height);
// The texts of labels and buttons in w are set smaller where they would not
// fit their fixed boxes (longer Japanese texts), down to 5 points.
void fitTexts(QWidget& w);
}  // namespace drawingui

// A flat panel that shows a colour (or, for none, its own background), and
// optionally a text in a colour and font; a click calls `clicked`.
class SwatchPanel : public QWidget {
  public:
    explicit SwatchPanel(QWidget* parent = nullptr);
    void setColor(const std::optional<QColor>& color);
    const std::optional<QColor>& getColor() const { return m_color; }
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    void setTextFont(const QFont& font);
    QColor getTextColor() const { return m_textColor; }
    const QFont& getTextFont() const { return m_font; }

    std::function<void()> clicked;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::optional<QColor> m_color;
    QString m_text;
    QColor m_textColor{Qt::black};
    QFont m_font;
};

// The text dialog of the text, link and layer-name prompts: a label above
// a one-line field, OK and Cancel. A text with characters that Shift_JIS
// cannot hold is refused: OK then shows why and keeps the dialog open,
// since the documents and requests it goes into are Shift_JIS.
class DialogEditText : public QDialog {
  public:
    static constexpr int RESULT_OK = 0;
    static constexpr int RESULT_CANCEL = 1;

    DialogEditText(QWidget* owner, const ResourceBundle& bundle, const QString& title,
                   const QString& label);

    // 0 after OK; 1 after Cancel, Escape or the close box.
    int RESULT = RESULT_CANCEL;
    QString getEditText() const;
    void setEditText(const QString& text);

    // Runs the dialog: the text after OK, none otherwise.
    static std::optional<QString> ask(QWidget* owner, const ResourceBundle& bundle,
                                      const char* titleKey, const char* labelKey,
                                      const QString& preset = QString());

    QLabel* label() const { return m_label; }
    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

  private:
    void ok();

    const ResourceBundle& m_bundle;
    QString m_prompt;
    QLabel* m_label;
    QLineEdit* m_field;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// The colour dialog: a swatch of the chosen colour, red, green and blue as
// fields and sliders, a palette of 28 colours, Apply and Close (both give
// the chosen colour) and, when asked for, Fill None (gives none). The close
// box gives none.
class DialogColorProperty : public QDialog {
  public:
    static const std::array<QColor, 28> PALETTE;

    DialogColorProperty(QWidget* owner, const ResourceBundle& bundle,
                        const std::optional<QColor>& color, bool withNoColor);

    // The colour chosen so far; none while a field can't be read.
    const std::optional<QColor>& getChosenColor() const { return m_chosen; }
    // What the dialog gave when it closed.
    const std::optional<QColor>& getResult() const { return m_result; }

    // Runs the dialog and gives its result.
    static std::optional<QColor> choose(QWidget* owner, const ResourceBundle& bundle,
                                        const std::optional<QColor>& color, bool withNoColor);

    QLineEdit* field(int i) const { return m_fields[static_cast<std::size_t>(i)]; }
    QSlider* slider(int i) const { return m_sliders[static_cast<std::size_t>(i)]; }
    SwatchPanel* swatch() const { return m_swatch; }
    SwatchPanel* paletteSwatch(int i) const { return m_palette[static_cast<std::size_t>(i)]; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* noColorButton() const { return m_none; }

  private:
    void choose(const std::optional<QColor>& color);
    void sliderMoved();
    void fieldEdited();
    void finish(const std::optional<QColor>& result);

    std::optional<QColor> m_chosen;
    std::optional<QColor> m_result;
    SwatchPanel* m_swatch;
    std::array<QLineEdit*, 3> m_fields{};
    std::array<QSlider*, 3> m_sliders{};
    std::array<SwatchPanel*, 28> m_palette{};
    QPushButton* m_apply;
    QPushButton* m_close;
    QPushButton* m_none;
};

// The font dialog: typeface, size, bold, italic and the text colour of the
// drawing manager. Apply copies them into the manager and calls `applied`;
// Close hides the dialog. Bold and italic start off at every opening.
class DialogFontProperty : public QDialog {
  public:
    static constexpr std::array<int, 11> SIZES{6, 9, 10, 12, 14, 18, 24, 36, 48, 64, 72};

    DialogFontProperty(QWidget* owner, const ResourceBundle& bundle, DrawingManager& manager,
                       std::function<void()> applied);

    void apply();

    QComboBox* typeface() const { return m_typeface; }
    QComboBox* size() const { return m_size; }
    QPushButton* boldButton() const { return m_bold; }
    QPushButton* italicButton() const { return m_italic; }
    SwatchPanel* colorSwatch() const { return m_color; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* closeButton() const { return m_close; }

  private:
    const ResourceBundle& m_bundle;
    DrawingManager& m_manager;
    std::function<void()> m_applied;
    QComboBox* m_typeface;
    QComboBox* m_size;
    QPushButton* m_bold;
    QPushButton* m_italic;
    SwatchPanel* m_color;
    QPushButton* m_apply;
    QPushButton* m_close;
};

// The export dialog: where the drawing goes (server, text file, handheld
// database) and, for files, which format.
class DialogChooseData : public QDialog {
  public:
    static constexpr int BBS_SERV = 1;
    static constexpr int LOCAL_ASCII = 2;
    static constexpr int LOCAL_PDB = 3;
    static constexpr int TYPE1 = 10;
    static constexpr int TYPE2 = 20;

    DialogChooseData(QWidget* owner, const ResourceBundle& bundle, bool palmMode);

    // 0 after OK, 1 otherwise.
    int ModalResult = 1;
    int ExportType = LOCAL_PDB;
    int FormatType = TYPE1;

    QRadioButton* target(int exportType) const;
    QRadioButton* format(int formatType) const;
    QPushButton* okButton() const { return m_ok; }

  private:
    void chooseTarget(int exportType);

    QRadioButton* m_server;
    QRadioButton* m_ascii;
    QRadioButton* m_pdb;
    QRadioButton* m_type1;
    QRadioButton* m_type2;
    QPushButton* m_ok;
};
