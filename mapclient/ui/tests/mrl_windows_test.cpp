/*
 * Exercises the windows around the request list: choosing an MRL file, the layer window with its
 * query and parameter dialogs, and the text lines of a dataset. The Layers fixture fills a fake
 * panel with known layers under the manager's mutex and then makes a FrameMRL on it. Tests drive
 * that window through its widgets and public calls and read the result back from the list, the
 * buttons or the panel. Panel and window share one layer manager, so a change made behind the
 * window's back appears in it only after updateDialogMRL, and a change of the processing flag only
 * after processStateChanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "FakeMapPanel.h"
#include "render/ProcessList.h"
#include "ui/DialogParam.h"
#include "ui/DialogQuery.h"
#include "ui/DialogSelectMRL.h"
#include "ui/FrameMRL.h"

namespace fs = std::filesystem;

namespace {
// An ofstream does not create missing folders, so they are made first. The stream is a temporary,
// so the file is written and closed when the statement ends.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// The panel with the user drawing and map layers L1 to L3; L1 has a
// parameter block without title and the query blocks A and B.
struct Layers {
    FakeMapPanel panel;
    std::unique_ptr<ResourceBundle> res = english();
    Layers() {
        for (const char16_t* c : {u"L1", u"L2", u"L3"}) panel.addMapLayer(c);
        // Taken after the addMapLayer calls, so those run without the mutex held; only the direct
        // changes to the process list need it here.
        const mcutil::MutexLock held(panel.manager.mutex());
        // Index 0 is the user drawing, so L1 is layer 1, the same number as its row in the
        // window's list.
        ProcessList& list = *panel.layer(1).procList;
        // No Guititle is given to this block; the tests below find its button and its dialog under
        // the name "Layers".
        addPart(list.addParamDataList(), QueryData::TYPE_BOOLEAN, u"p", u"P", u"true", u"true");
        list.addQueryDataList().Guititle = u"A";
        addPart(*list.getQueryDataList(0), QueryData::TYPE_TEXT, u"t", u"T");
        list.addQueryDataList().Guititle = u"B";
        addPart(*list.getQueryDataList(1), QueryData::TYPE_TEXT, u"t", u"T");
    }
    // Tests keep the Layers object in a variable declared before the frame. Locals are destroyed
    // in reverse order, so the window goes first, while the panel, the manager and the resources
    // it was given still exist.
    std::unique_ptr<FrameMRL> frame() {
        return std::make_unique<FrameMRL>(panel, panel.toolbar, &panel.manager, *res);
    }
};

QStringList entries(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}
}  // namespace

TEST(DialogSelectMRL, ListsSortedMrlFilesOfTheFallbackFolderAsFileUrls) {
    QTemporaryDir root;
    const fs::path app = root.path().toStdString();
    // Only three of the five may be listed: "c.txt" has another ending and "b.MRL" fails because
    // the ending is compared with case. "z #%.mrl" carries characters that have a meaning of their
    // own in a URL.
    for (const char* name : {"m.mrl", "a.mrl", "b.MRL", "c.txt", "z #%.mrl"}) touch(app / "mrl" / name);
    const auto res = english();
    // No "mrl_xml" folder: the files of "mrl" are listed, sorted.
    DialogSelectMRL dialog(nullptr, app.string(), true, *res);
    EXPECT_EQ(dialog.windowTitle(), "Choose MRL");
    EXPECT_EQ(dialog.size(), QSize(331, 74));
    QStringList names;
    for (int i = 0; i < dialog.list()->count(); ++i) names << dialog.list()->itemText(i);
    EXPECT_EQ(names, QStringList({"a.mrl", "m.mrl", "z #%.mrl"}));
    EXPECT_EQ(dialog.connectButton()->text(), "     Connect     ");
    EXPECT_EQ(dialog.newConnectionButton()->text(), "  New Connection  ");
    // isHidden asks whether the button itself was hidden. The dialog is never shown here, so
    // isVisible would be false for every child and prove nothing.
    EXPECT_TRUE(dialog.newConnectionButton()->isHidden());

    dialog.list()->setCurrentIndex(2);
    const auto url = dialog.getMRL();
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->startsWith("file:///")) << url->toStdString();
    // The address is decoded again and compared with the path. Unencoded, the # would start a
    // fragment and cut the name, and the % would be read as the start of an escape.
    EXPECT_EQ(QUrl(*url).toLocalFile().toStdString(), (app / "mrl" / "z #%.mrl").string()) << "blank, # and % survive";

    EXPECT_EQ(dialog.getResult(), DialogSelectMRL::RESULT_NONE);
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    EXPECT_EQ(dialog.getResult(), DialogSelectMRL::RESULT_CONNECT);
    // The same dialog goes from NONE to CONNECT to CANCEL, so the last action decides the result.
    dialog.cancelButton()->click();
    EXPECT_EQ(dialog.getResult(), DialogSelectMRL::RESULT_CANCEL);

    // The folder of the data type is taken when it exists.
    touch(app / "mrl_ovsd" / "o.mrl");
    // With false as third argument "mrl_ovsd" is listed, although "mrl" still holds its three
    // matching files; one entry shows that the folders are not merged.
    DialogSelectMRL ovsd(nullptr, app.string(), false, *res);
    ASSERT_EQ(ovsd.list()->count(), 1);
    EXPECT_EQ(ovsd.list()->itemText(0), "o.mrl");
    // Nothing to list: no address.
    QTemporaryDir empty;
    DialogSelectMRL none(nullptr, empty.path().toStdString(), true, *res);
    EXPECT_EQ(none.list()->count(), 0);
    EXPECT_FALSE(none.getMRL());
}

TEST(FrameMRL, LayoutEntriesAndQueryButtons) {
    Layers s;
    auto frame = s.frame();
    EXPECT_EQ(frame->windowTitle(), "MRL");
    EXPECT_EQ(frame->size(), QSize(470, 191));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "not resizable";
    EXPECT_EQ(entries(frame->contentsList()), QStringList({"User Drawing", "L1", "L2", "L3"}));
    // No row has been chosen yet, so there is no layer for the View box to act on and no query
    // button to offer.
    EXPECT_FALSE(frame->viewBox()->isEnabled());
    for (int i = 0; i < QueryViewControl::BUTTON_SIZE; ++i) EXPECT_TRUE(frame->queryButtons().button(i)->isHidden());

    frame->contentsList()->setCurrentRow(1);
    // The parameter block comes first, then the query blocks in the order they were added. Three
    // labels fill buttons 0 to 2, so button 3 is the first that must stay hidden.
    EXPECT_EQ(frame->queryButtons().labels(), QStringList({"Layers", "A", "B"}));
    EXPECT_FALSE(frame->queryButtons().button(2)->isHidden());
    EXPECT_TRUE(frame->queryButtons().button(3)->isHidden());
    EXPECT_EQ(frame->queryButtons().button(0)->text(), "Layers");
    EXPECT_TRUE(frame->viewBox()->isEnabled());
    EXPECT_TRUE(frame->viewBox()->isChecked());
    // Buttons 0 to 7 run down the left column.
    EXPECT_EQ(frame->queryButtons().button(1)->x(), frame->queryButtons().button(0)->x());
    // Button 8 is the first of the next column, so it lies further right than button 7.
    EXPECT_GT(frame->queryButtons().button(8)->x(), frame->queryButtons().button(7)->x());

    // View hides the layer.
    frame->viewBox()->click();
    EXPECT_FALSE(s.panel.layer(1).drawingLayer->isVisible());
}

TEST(FrameMRL, UpDownRemoveStatesAndActions) {
    Layers s;
    auto frame = s.frame();
    QListWidget* list = frame->contentsList();
    struct Case {
        int row;
        bool up, down;
    };
    // The user drawing in row 0 never moves. L1 in row 1 may not pass above it, L2 can go both
    // ways, and L3 in row 3 is already last.
    for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}, Case{3, true, false}}) {
        list->setCurrentRow(c.row);
        EXPECT_EQ(frame->upButton()->isEnabled(), c.up) << c.row;
        EXPECT_EQ(frame->downButton()->isEnabled(), c.down) << c.row;
    }
    // Moving the last layer down changes nothing.
    frame->downLayer();
    EXPECT_EQ(entries(list), QStringList({"User Drawing", "L1", "L2", "L3"}));
    list->setCurrentRow(3);
    frame->upLayer();
    EXPECT_EQ(entries(list), QStringList({"User Drawing", "L1", "L3", "L2"}));
    // The selection follows the moved layer: L3 went from row 3 to row 2.
    EXPECT_EQ(list->currentRow(), 2);

    // While requests run the indices stay put.
    s.panel.processing = true;
    // The fake's flag is a plain value, so the window has to be told to look at it again.
    frame->processStateChanged();
    EXPECT_FALSE(frame->upButton()->isEnabled());
    EXPECT_FALSE(frame->downButton()->isEnabled());
    EXPECT_FALSE(frame->removeButton()->isEnabled());
    // Called directly, past the disabled button, so removeLayer itself has to refuse while
    // requests run. The size stays 4: the drawing and three layers.
    frame->removeLayer();
    EXPECT_EQ(s.panel.manager.size(), 4);
    s.panel.processing = false;
    frame->processStateChanged();
    EXPECT_TRUE(frame->removeButton()->isEnabled());

    // L3 is still selected in row 2. Removing it moves L2 up to index 2 and the selection to row
    // 1.
    frame->removeLayer();
    EXPECT_EQ(entries(list), QStringList({"User Drawing", "L1", "L2"}));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(s.panel.layer(2).procList->dataset->Comment, u"L2");
    list->setCurrentRow(0);
    frame->removeLayer();
    EXPECT_EQ(s.panel.manager.size(), 3) << "the user drawing stays";
}

TEST(FrameMRL, RemovingALayerClosesItsDialogs) {
    Layers s;
    auto frame = s.frame();
    frame->contentsList()->setCurrentRow(1);
    frame->queryButtonClicked("A");
    // "Layers" leads to the parameter dialog and "A" to a query dialog, so both kinds are open at
    // once when the layer goes.
    frame->queryButtonClicked("Layers");
    ASSERT_TRUE(frame->dialogQuery());
    ASSERT_TRUE(frame->dialogParam());
    EXPECT_EQ(frame->dialogParam()->windowTitle(), "Layers");
    frame->removeLayer();
    EXPECT_FALSE(frame->dialogQuery());
    EXPECT_FALSE(frame->dialogParam());
}

TEST(FrameMRL, QueryDialogWithoutTitleIsFoundAgainAfterItsReply) {
    Layers s;
    {
        // The inner scope gives the mutex back before the window is made and reads the layers.
        const mcutil::MutexLock held(s.panel.manager.mutex());
        QueryDataList& named = s.panel.layer(2).procList->addQueryDataList();
        // Only Name is set, no Guititle, so the button label has to fall back to Name. The dialog
        // must be found again by that same label.
        named.Name = u"nameonly";
        addPart(named, QueryData::TYPE_TEXT, u"t", u"T");
    }
    auto frame = s.frame();
    frame->contentsList()->setCurrentRow(2);
    ASSERT_EQ(frame->queryButtons().labels(), QStringList({"nameonly"}));
    frame->queryButtonClicked("nameonly");
    ASSERT_TRUE(frame->dialogQuery());

    // The reply brings a new process list with the same blocks.
    auto fresh = std::make_unique<ProcessList>();
    fresh->dataset->Comment = u"L2";
    QueryDataList& again = fresh->addQueryDataList();
    again.Name = u"nameonly";
    addPart(again, QueryData::TYPE_TEXT, u"t", u"T");
    // Moving the unique_ptr below hands over the same ProcessList object, so this address stays
    // valid for the comparisons.
    const QueryDataList* expected = &again;
    s.panel.layer(2).setProcessList(std::move(fresh));
    frame->updateDialogMRL(&s.panel.manager);
    ASSERT_TRUE(frame->dialogQuery()) << "the dialog survives its rebuild";
    // Compared by address, since the old and the new block have equal contents and only the
    // address shows that the dialog has moved to the new one.
    EXPECT_EQ(&frame->dialogQuery()->block(), expected);
    EXPECT_EQ(frame->contentsList()->currentRow(), 2);

    // The buttons follow the new lists too.
    frame->closeDialogQuery();
    frame->queryButtonClicked("nameonly");
    ASSERT_TRUE(frame->dialogQuery());
    EXPECT_EQ(&frame->dialogQuery()->block(), expected);
}

TEST(FrameMRL, RefreshFromARequestThreadIsQueuedAndTakesNoFocus) {
    Layers s;
    auto frame = s.frame();
    frame->show();
    QWidget other;
    other.show();
    // Another window is made active first, so that a refresh that raises or activates the list
    // window would be noticed.
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));

    s.panel.addMapLayer(u"L4");
    std::thread request([&] { frame->updateDialogMRL(&s.panel.manager); });
    // No events are processed between the call and the count below, so a queued refresh cannot
    // have run yet and the list still has its four entries.
    request.join();
    EXPECT_EQ(frame->contentsList()->count(), 4) << "nothing changes off the GUI thread";
    ASSERT_TRUE(waitFor([&] { return frame->contentsList()->count() == 5; }));
    // One more round of events lets a late change of the active window arrive before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &other);
}

TEST(FrameMRL, DrawToolNeedsAMapLayer) {
    FakeMapPanel panel;
    const auto res = english();
    FrameMRL frame(panel, panel.toolbar, &panel.manager, *res);
    // The manager has no map layer yet, so the call must end in the error message and not reach
    // the panel's own openDialogUserDrawing.
    frame.openDialogUserDrawing(panel.manager, 0);
    EXPECT_TRUE(panel.called("error 描画範囲となる地図座標が不明です。　下絵をロードしてください。"));
    EXPECT_FALSE(panel.called("openDialogUserDrawing"));
    panel.addMapLayer(u"map");
    frame.openDialogUserDrawing(panel.manager, 0);
    EXPECT_TRUE(panel.called("openDialogUserDrawing"));
}

TEST(DialogProperties, LinesOfTheDataset) {
    ProcessList list;
    DatasetData& d = *list.dataset;
    d.Name = u"coast";
    d.Comment = u"Japan";
    d.Unit = u"D";
    // The order is left, bottom, right, top: 120.5, 20.0 becomes the LB line and 150.0, 46.25 the
    // RT line. Whole numbers are printed with one decimal, so 130 reads 130.0.
    d.DataAreaCoord = {120.5, 20.0, 150.0, 46.25};
    d.RequestAreaCoord = {130, 30, 140, 40};
    // Only ZoomIn gets a behaviour; the other two lines show empty brackets. The numbers in front
    // of them are the defaults, as are the zeros under Translation.
    d.devControl.ZoomIn.BehaviorString = u"STAY";
    const QStringList lines = DialogProperties::propertyLines(list);
    const QStringList expected = {
        "DataSetName : coast", "Comment : Japan", "Unit : D", "",
        "DataArea", "  LB : 120.5, 20.0", "  RT : 150.0, 46.25",
        "RequestArea", "  LB : 130.0, 30.0", "  RT : 140.0, 40.0",
        "Translation", "  LocalArea", "    LB : 0.0, 0.0", "    RT : 0.0, 0.0",
        "  GlobalArea", "    LB : 0.0, 0.0", "    RT : 0.0, 0.0",
        "Deviation Control", "    ZoomIn    : 1.1 <STAY>", "    ZoomOut  : 0.9 <>", "    Centering : 1.1 <>"};
    EXPECT_EQ(lines, expected);
}
