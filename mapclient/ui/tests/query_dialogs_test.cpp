/*
 * Drives the query and parameter dialogs and the position window in one process, over a fake map
 * panel that records calls as strings. Each dialog test makes a Dialogs fixture, adds parts to one
 * of its blocks and only then opens the dialog, whose rows come from those parts. Typing and
 * clicking then show up in the parts' values, the layer's paramValue or the panel's recorded
 * calls. Focus and the deletion of a closed dialog arrive later through the event loop, so the
 * tests poll for them with waitFor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "FakeMapPanel.h"
#include "render/ProcessList.h"
#include "ui/DialogParam.h"
#include "ui/DialogQuery.h"
#include "ui/FrameMRL.h"
#include "ui/FramePosition.h"
#include "ui/PanelQuery.h"

namespace {
// A map layer "map" whose process list holds one parameter block and one
// query block, the request list window over it with the layer selected.
struct Dialogs {
    // Members are destroyed in reverse order, so the window goes before the bundle and the panel
    // it was built on. Keep frame declared last.
    FakeMapPanel panel;
    std::unique_ptr<ResourceBundle> res;
    // Both pointers lead into the layer's process list, not into a dialog, so they can still be
    // read after a dialog is deleted.
    QueryDataList* param = nullptr;
    QueryDataList* query = nullptr;
    std::unique_ptr<FrameMRL> frame;

    explicit Dialogs(std::unique_ptr<ResourceBundle> bundle = english()) : res(std::move(bundle)) {
        LayerDataList& layer = panel.addMapLayer(u"map");
        // The process list is filled under the manager's mutex, which is released when the
        // constructor returns.
        const mcutil::MutexLock held(panel.manager.mutex());
        param = &layer.procList->addParamDataList();
        param->Guititle = u"View";
        query = &layer.procList->addQueryDataList();
        query->Guititle = u"Find";
    }
    LayerDataList& layer() { return panel.layer(1); }
    const ProcessList& list() { return *layer().procList; }
    // Made at the first call and kept, so openQuery and openParam in one test share the same
    // window.
    FrameMRL& window() {
        if (!frame) {
            frame = std::make_unique<FrameMRL>(panel, panel.toolbar, &panel.manager, *res);
            frame->contentsList()->setCurrentRow(1);
        }
        return *frame;
    }
    DialogQuery& openQuery() {
        window().openDialogQuery("Find", *query, list());
        return *window().dialogQuery();
    }
    DialogParam& openParam() {
        window().openDialogParam("View", *param, list());
        return *window().dialogParam();
    }
};

// Rows count from 0 in the order their parts were added.
QLineEdit* fieldOf(QueryDialogBase& d, int row) { return d.queryControl().rows().at(row)->textField(); }
}  // namespace

// The query part goes through three states: "false" once its row exists, still "false" after a
// refused query, and "true" only while the accepted one is sent.
TEST(DialogQuery, InvalidValueIsRefusedAndTheButtonPartSentOnlyWithTheQuery) {
    Dialogs s;
    addPart(*s.query, QueryData::TYPE_TEXT, u"name", u"Name");
    QueryData& count = addPart(*s.query, QueryData::TYPE_INT, u"n", u"Count");
    // With an upper limit of 10, the 12 typed first is refused and the 7 typed later passes.
    count.Upper = u"10";
    QueryData& go = addPart(*s.query, QueryData::TYPE_BUTTON, u"go", u"Search", u"", u"true");
    std::u16string sentGo;
    // The value is copied while the request is being made, as that is the moment the test is
    // about.
    s.panel.onRequest = [&](const QueryDataList&) { sentGo = go.Value; };

    DialogQuery& d = s.openQuery();
    d.show();
    ASSERT_EQ(d.queryControl().rows().size(), 3u);
    EXPECT_EQ(d.size(), QSize(376, 104));
    EXPECT_EQ(d.requestButton()->text(), "リクエスト");
    EXPECT_EQ(d.closeButton()->text(), "閉じる");
    EXPECT_EQ(go.Value, u"false") << "making the row";

    QLineEdit* n = fieldOf(d, 1);
    QTest::keyClicks(n, "12");
    // The cast holds only because part 2 was added as TYPE_BUTTON; rows() hands out base pointers.
    auto* search = static_cast<PanelButton*>(d.queryControl().rows().at(2))->button();
    search->click();
    EXPECT_TRUE(s.panel.called("error Invalid query value."));
    EXPECT_FALSE(s.panel.called("requestQuery Find"));
    // The refused text is left selected, so the user's next typing replaces it.
    EXPECT_EQ(n->selectedText(), "12");
    EXPECT_TRUE(waitFor([&] { return n->hasFocus(); }, 2000));
    EXPECT_EQ(go.Value, u"false") << "a refused query leaves the button part alone";
    EXPECT_EQ(go.Default, u"true");
    EXPECT_TRUE(s.layer().paramValue.empty()) << "a query dialog reports nothing";

    n->clear();
    QTest::keyClicks(n, "7");
    search->click();
    EXPECT_TRUE(s.panel.called("requestQuery Find"));
    EXPECT_EQ(sentGo, u"true");
    // The button's default was "true" until now; sending the query uses it up.
    EXPECT_EQ(go.Default, u"false");
    EXPECT_TRUE(n->selectedText().isEmpty());
}

// From two rows on, the heights in the table follow 32 + 24 * rows: 2 give 80 and 7 give 200. One
// row would give 56 but the dialog is 65 high.
TEST(QueryDialogBase, RowsAndHeights) {
    struct Case {
        std::vector<std::pair<int, std::u16string>> parts;  // kind, title
        int rows;
        int height;
    };
    const std::vector<Case> cases = {
        {{{QueryData::TYPE_BOOLEAN, u"B"}}, 1, 65},
        {{{QueryData::TYPE_BOOLEAN, u"B"}, {QueryData::TYPE_HIDDEN, u"H"}}, 1, 65},
        {{{QueryData::TYPE_TEXT, u"T"}, {QueryData::TYPE_BUTTON, u""}, {QueryData::TYPE_OBJECT, u"O"}}, 2, 80},
        {{{QueryData::TYPE_NULL, u"N"}, {QueryData::TYPE_PRINT, u"P"}, {QueryData::TYPE_CHOICE, u"C"},
          {QueryData::TYPE_DOUBLE, u"D"}, {QueryData::TYPE_POSITION, u"P"}, {QueryData::TYPE_PASSWORD, u"W"},
          {QueryData::TYPE_DRAWINGTOOLS, u"T"}},
         7, 200},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Dialogs s;
        // Names are "p" plus the title, so in the last case the PRINT and POSITION parts are both
        // "pP". Each still has its own row, as the count of 7 shows.
        for (const auto& [kind, title] : cases[i].parts) addPart(*s.param, kind, u"p" + title, title);
        DialogParam& d = s.openParam();
        EXPECT_EQ(QueryDialogBase::countVisibleRows(*s.param), cases[i].rows) << i;
        EXPECT_EQ(d.height(), cases[i].height) << i;
        EXPECT_EQ(d.width(), 376) << i;
    }
    // A button without a name has no row at all.
    Dialogs s;
    addPart(*s.query, QueryData::TYPE_BUTTON, u"", u"Go");
    EXPECT_TRUE(s.openQuery().queryControl().rows().empty());
}

TEST(DialogQuery, TallBlocksScrollInsideTheScreen) {
    Dialogs s;
    // At 24 pixels a row these 80 would need 32 + 24 * 80 = 1952 pixels. The names repeat after 26
    // parts.
    for (int i = 0; i < 80; ++i) addPart(*s.query, QueryData::TYPE_TEXT, u"t" + std::u16string(1, u'a' + i % 26), u"T");
    DialogQuery& d = s.openQuery();
    d.show();
    const int screen = d.screen()->availableGeometry().height();
    EXPECT_LT(d.height(), screen);
    // The scroll bar's range is read only after pending layout events have run.
    QCoreApplication::processEvents();
    EXPECT_GT(d.scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST(DialogParam, ChangesGoToTheLayerAndRequestSendsWhatDiffersFromTheLastApplied) {
    Dialogs s;
    // Value and default are both "a", so the dialog starts with nothing to send.
    addPart(*s.param, QueryData::TYPE_TEXT, u"t", u"Text", u"a", u"a");
    addPart(*s.param, QueryData::TYPE_INT, u"i", u"Int", u"", u"");
    addPart(*s.param, QueryData::TYPE_POSITION, u"pos", u"Pos");
    DialogParam& d = s.openParam();
    EXPECT_EQ(d.defaultButton()->text(), "Default");
    EXPECT_EQ(d.requestButton()->text(), "Request");
    EXPECT_EQ(d.closeButton()->text(), "Close");

    d.requestButton()->click();
    EXPECT_TRUE(s.panel.calls.empty()) << "nothing differs: nothing is sent";

    QTest::keyClicks(fieldOf(d, 0), "b");
    QTest::keyClicks(fieldOf(d, 1), " 5 ");
    QTest::keyClicks(fieldOf(d, 2), "1,2");
    // Typing alone has already reported each value to the layer, before Request is clicked. The
    // spaces around the 5 are trimmed.
    EXPECT_EQ(s.layer().paramValue,
              (std::map<std::u16string, std::u16string>{{u"t", u"ab"}, {u"i", u"5"}, {u"pos", u"1,2"}}));
    d.requestButton()->click();
    // The whole list is compared, so a second or different call would fail too.
    ASSERT_EQ(s.panel.calls, std::vector<std::string>{"requestParam View"});

    // Back to the default: that differs from what the layer has now.
    s.panel.calls.clear();
    fieldOf(d, 0)->clear();
    QTest::keyClicks(fieldOf(d, 0), "a");
    d.requestButton()->click();
    EXPECT_EQ(s.panel.calls, std::vector<std::string>{"requestParam View"});
    s.panel.calls.clear();
    // The "a" just sent is now the last applied value, so a second click finds no difference.
    d.requestButton()->click();
    EXPECT_TRUE(s.panel.calls.empty());

    // Default always sends, once.
    d.defaultButton()->click();
    EXPECT_TRUE(d.isDefaultButtonClicked());
    EXPECT_EQ(fieldOf(d, 1)->text(), "");
    // The call list was empty before Default, so the single entry below covers both clicks.
    // Request also clears the Default mark.
    d.requestButton()->click();
    EXPECT_EQ(s.panel.calls, std::vector<std::string>{"requestParam View"});
    EXPECT_FALSE(d.isDefaultButtonClicked());
}

TEST(DialogParam, AFailedRequestShowsItsError) {
    Dialogs s;
    addPart(*s.param, QueryData::TYPE_TEXT, u"t", u"Text", u"a", u"a");
    DialogParam& d = s.openParam();
    // Without an edit Request would send nothing, and the failure set below would not come up.
    QTest::keyClicks(fieldOf(d, 0), "x");
    s.panel.paramFailure = "no server";
    d.requestButton()->click();
    EXPECT_TRUE(s.panel.called("error no server"));
}

TEST(DialogParam, CloseReleasesTheDialogAndAppliesTheBlock) {
    Dialogs s;
    addPart(*s.param, QueryData::TYPE_TEXT, u"t", u"Text", u"a", u"a");
    // QPointer turns null when the dialog is destroyed. The window lets go of it at once, while
    // the deletion itself has to be waited for.
    QPointer<DialogParam> d = &s.openParam();
    QTest::keyClicks(fieldOf(*d, 0), "z");
    d->closeButton()->click();
    EXPECT_FALSE(s.window().dialogParam());
    EXPECT_TRUE(waitFor([&] { return d.isNull(); }, 2000));
    // Request was not clicked: closing alone wrote the edited value into the block as name=value.
    EXPECT_EQ(s.param->getGuiParts(0)->Request, u"t=az");
}

TEST(PanelQuery, ChoiceBooleanPasswordAndInitialDisplay) {
    Dialogs s;
    QueryData& city = addPart(*s.param, QueryData::TYPE_CHOICE, u"city", u"City", u"27");
    for (auto [label, value] : {std::pair{u"Tokyo", u"13"}, std::pair{u"Osaka", u"27"}}) {
        ItemSet& item = city.addItem();
        item.Guititle = label;
        item.Item = value;
    }
    QueryData& flag = addPart(*s.param, QueryData::TYPE_BOOLEAN, u"f", u"Flag", u"", u"TRUE");
    QueryData& secret = addPart(*s.param, QueryData::TYPE_PASSWORD, u"pw", u"Password");
    addPart(*s.param, QueryData::TYPE_NULL, u"n", u"Null", u"", u"dflt");
    DialogParam& d = s.openParam();
    const auto& rows = d.queryControl().rows();

    QComboBox* choice = static_cast<PanelChoice*>(rows[0])->choice();
    EXPECT_EQ(choice->currentText(), "Osaka");
    choice->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal
    // is sent by hand.
    emit choice->activated(0);
    EXPECT_EQ(city.Value, u"13");
    EXPECT_EQ(s.layer().paramValue[u"city"], u"13");

    QCheckBox* box = static_cast<PanelBoolean*>(rows[1])->checkBox();
    EXPECT_TRUE(box->isChecked()) << "the default reads true in any case";
    box->click();
    EXPECT_EQ(flag.Value, u"false");

    QLineEdit* pw = rows[2]->textField();
    QTest::keyClicks(pw, "s3cret");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    // The echo mode hides only what is displayed; the part holds the typed text.
    EXPECT_EQ(secret.Value, u"s3cret");
    EXPECT_EQ(static_cast<PanelNull*>(rows[3])->valueLabel()->text(), "dflt");

    d.defaultButton()->click();
    EXPECT_TRUE(box->isChecked());
    // Default writes "true" in lower case, though the part's default is "TRUE".
    EXPECT_EQ(flag.Value, u"true");
}

TEST(PanelPosition, TakesTheClickedPositionAndTheModeEndsWithItsRow) {
    Dialogs s;
    QueryData& pos = addPart(*s.query, QueryData::TYPE_POSITION, u"pos", u"Pos");
    s.panel.canvas.show();
    QPointer<DialogQuery> d = &s.openQuery();
    auto* row = static_cast<PanelPosition*>(d->queryControl().rows().at(0));
    QPushButton* button = row->positionButton();
    EXPECT_EQ(button->text(), "POS.");

    // The row joins the numbers with a bare comma, while FramePosition puts a space after it.
    row->setCoordinates({139.75, 35.5});
    EXPECT_EQ(row->textField()->text(), "139.75,35.5");
    EXPECT_EQ(pos.Value, u"139.75,35.5");

    // A click on the map fills the row.
    button->click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(s.panel.canvas.getFunction(), FunctionHandler::FUNCTION_SET_QUERY_POSITION);
    QTest::mouseClick(&s.panel.canvas, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(button->isEnabled());
    // Only a change from the earlier value is checked, not which coordinates the fake canvas gives
    // for pixel 10,10.
    EXPECT_NE(pos.Value, u"139.75,35.5");
    EXPECT_EQ(s.panel.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);

    // Esc ends the wait.
    button->click();
    QTest::keyClick(&s.panel.canvas, Qt::Key_Escape);
    EXPECT_EQ(s.panel.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
    EXPECT_TRUE(button->isEnabled());

    // The dialog closes while the map waits: the mode ends with the row and
    // a later click writes nowhere.
    button->click();
    d->closeButton()->click();
    ASSERT_TRUE(waitFor([&] { return d.isNull(); }, 2000));
    EXPECT_EQ(s.panel.canvas.getFunction(), FunctionHandler::FUNCTION_IDLING);
    // The canvas must drop its pointer to the row, since the row is destroyed with the dialog.
    EXPECT_EQ(s.panel.canvas.getQueryPosition(), nullptr);
    // No check follows: the click would reach a destroyed row if the canvas still held it.
    QTest::mouseClick(&s.panel.canvas, Qt::LeftButton, {}, QPoint(20, 20));
}

TEST(FramePosition, LayoutCoordinatesAndClose) {
    FakeMapPanel panel;
    const auto res = english();
    FramePosition w(panel, *res);
    EXPECT_EQ(w.size(), QSize(453, 74));
    EXPECT_EQ(w.windowTitle(), "Position");
    EXPECT_EQ(w.field()->geometry(), QRect(128, 16, 302, 18));
    EXPECT_EQ(w.closeButton()->geometry(), QRect(203, 42, 72, 21));
    EXPECT_TRUE(w.field()->isReadOnly());
    // The label's whole text fits its fixed box.
    const QLabel* label = w.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    w.setCoordinates({139.75, 35.5});
    EXPECT_EQ(w.field()->text(), "139.75, 35.5");
    // Very small and very large numbers take an exponent and keep one decimal, the form Java's
    // Double.toString gives.
    w.setCoordinates({0.00001, 1e8});
    EXPECT_EQ(w.field()->text(), "1.0E-5, 1.0E8");
    // One NaN empties the whole field, even though the other number is valid.
    w.setCoordinates({std::nan(""), 1});
    EXPECT_EQ(w.field()->text(), "");
    w.closeButton()->click();
    EXPECT_TRUE(panel.called("closePositionDialog"));
}
