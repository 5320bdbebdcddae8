/*
 * Builds a fake map panel with two layers, gives one of them parameters and queries by hand, and
 * opens the client's dialogs and frames over it one after another, once per language. The layer
 * data is filled in first, because the query, parameter and properties dialogs are opened from
 * that layer through the list frame. Each window passes through one helper that shows it, checks
 * that it can be grabbed and saves a picture named after window and language.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "FakeMapPanel.h"
#include "app/AppPreference.h"
#include "render/ProcessList.h"
#include "ui/DialogParam.h"
#include "ui/DialogPreference.h"
#include "ui/DialogQuery.h"
#include "ui/DialogSelectMRL.h"
#include "ui/FrameMRL.h"
#include "ui/FramePosition.h"

// Every window in both languages, as pictures under the build folder's
// "screenshots" to look at; each must show something of its own size.
TEST(Windows, ScreenshotsInEnglishAndJapanese) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ja")}) {
        const auto res = lang == QLatin1String("en") ? english() : japanese();
        FakeMapPanel panel;
        LayerDataList& layer = panel.addMapLayer(u"Japan coastline");
        panel.addMapLayer(u"Rivers");
        {
            // The manager's mutex is held while the list is filled, and released at the end of
            // this block, before the first window is built.
            const mcutil::MutexLock held(panel.manager.mutex());
            ProcessList& list = *layer.procList;
            list.dataset->Name = u"coast";
            list.dataset->Comment = u"Japan coastline";
            list.dataset->DataAreaCoord = {122.9, 24.0, 153.9, 45.5};
            QueryDataList& param = list.addParamDataList();
            addPart(param, QueryData::TYPE_BOOLEAN, u"roads", u"Roads", u"true", u"true");
            // The value is an item's Item, not its title: "27" stands for Osaka, the second entry
            // added below.
            QueryData& kind = addPart(param, QueryData::TYPE_CHOICE, u"pref", u"Prefecture", u"27");
            for (auto [label, value] : {std::pair{u"Tokyo", u"13"}, std::pair{u"Osaka", u"27"}}) {
                ItemSet& item = kind.addItem();
                item.Guititle = label;
                item.Item = value;
            }
            addPart(param, QueryData::TYPE_INT, u"level", u"Level", u"3", u"3");
            QueryDataList& query = list.addQueryDataList();
            query.Guititle = u"Search";
            addPart(query, QueryData::TYPE_TEXT, u"name", u"Name", u"Tokyo");
            addPart(query, QueryData::TYPE_POSITION, u"at", u"Position", u"139.75,35.5");
            addPart(query, QueryData::TYPE_PASSWORD, u"key", u"Key", u"secret");
            addPart(query, QueryData::TYPE_PRINT, u"note", u"Note", u"printed");
            addPart(query, QueryData::TYPE_BUTTON, u"go", u"Go");
            list.addQueryDataList().Name = u"Nearby";
        }
        // The language is part of the file name, so the second pass keeps the first one's
        // pictures: choose_mrl_en, then choose_mrl_ja.
        const auto shot = [&lang](QWidget& w, const char* name) {
            w.show();
            QCoreApplication::processEvents();
            EXPECT_FALSE(w.grab().isNull()) << name;
            screenshot(w, QString::fromLatin1(name) + "_" + lang);
        };

        QTemporaryDir app;
        for (const char* name : {"japan.mrl", "tokyo.mrl"}) {
            std::filesystem::create_directories(app.path().toStdString() + "/mrl");
            std::ofstream(app.path().toStdString() + "/mrl/" + name) << "x";
        }
        DialogSelectMRL select(nullptr, app.path().toStdString(), true, *res);
        shot(select, "choose_mrl");

        FrameMRL frame(panel, panel.toolbar, &panel.manager, *res);
        frame.contentsList()->setCurrentRow(1);
        shot(frame, "mrl_window");
        // "Search" is the Guititle given to the first query list above; it comes from the layer,
        // so it is the same in both languages.
        frame.queryButtonClicked("Search");
        ASSERT_TRUE(frame.dialogQuery());
        shot(*frame.dialogQuery(), "query_dialog");
        // The caption is read from the frame instead of being written here, so the step does not
        // depend on the language.
        frame.queryButtonClicked(frame.queryButtons().labels().at(0));
        ASSERT_TRUE(frame.dialogParam());
        shot(*frame.dialogParam(), "parameter_dialog");
        {
            const mcutil::MutexLock held(panel.manager.mutex());
            frame.openDialogProperties(*layer.procList);
        }
        ASSERT_TRUE(frame.dialogProperties());
        shot(*frame.dialogProperties(), "properties");

        FramePosition position(panel, *res);
        position.setCoordinates({139.75, 35.6812});
        shot(position, "position");

        AppPreference prefer(false, app.path().toStdString(), nullptr, nullptr);
        prefer.console = mcutil::Console::none();
        DialogPreference preference(panel, prefer, *res, false);
        // The dialog is not loaded as soon as it is built, so the picture waits for it.
        ASSERT_TRUE(waitFor([&] { return preference.isLoaded(); }));
        shot(preference, "preferences_map");
        preference.pageList()->setCurrentRow(1);
        shot(preference, "preferences_application");
    }
}
