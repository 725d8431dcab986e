// SPDX-License-Identifier: GPL-3.0-or-later
// The main window, the configuration dialog and the include/exclude files dialog made larger than
// their opening size: the lists take the room, no control covers another, and each window opens
// again at the size it was closed at.
#include <gtest/gtest.h>

#include <QGroupBox>

#include <functional>
#include <memory>
#include <set>

#include "core/app_state.h"
#include "platform/settings_store.h"
#include "tests/ui/window_rig.h"
#include "ui/config_dialog.h"
#include "ui/files_dialog.h"
#include "ui/fs_lists.h"
#include "ui/sorted_list.h"
#include "ui_model/window_growth.h"

namespace kavrel::test {
namespace {

// How much the tests make the windows larger.
constexpr int dx = 360, dy = 240;

// The pairs of visible controls of a container (and of its frames) that cover one another, and
// the controls that stick out of their container.
std::set<std::string> covered(QWidget* container) {
    std::vector<QWidget*> shown;
    for (QWidget* c : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->isVisibleTo(container) && !c->isWindow() && !c->objectName().startsWith("qt_")) shown.push_back(c);
    std::set<std::string> out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::string name = shown[i]->objectName().toStdString();
        if (!QRect(QPoint(0, 0), container->size()).contains(shown[i]->geometry())) out.insert(name + " sticks out");
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                out.insert(name + " covers " + shown[j]->objectName().toStdString());
        if (qobject_cast<QGroupBox*>(shown[i]))
            for (const std::string& inner : covered(shown[i])) out.insert(name + ": " + inner);
    }
    return out;
}

TEST(WindowGrowth, TheListsTakeTheRoomAndEachWindowOpensAtItsKeptSize) {
    struct Window {
        const char* key;
        QSize opening;
        // Opens the window over the rig's store; returns the widget whose size is the client area.
        std::function<QWidget*(WindowRig&, std::unique_ptr<QWidget>&)> open;
        // The lists, and how much each must have grown in height.
        std::function<std::vector<std::pair<QWidget*, int>>(QWidget*)> lists;
    };
    ScriptedPrompts prompts;
    RecordingListener listener;
    const Window windows[] = {
        {"Main", twips(0, 0, 6855, 3075).size(),
         [](WindowRig& rig, std::unique_ptr<QWidget>&) {
             rig.start();
             return rig.window->centralWidget();
         },
         [](QWidget* client) {
             auto* w = qobject_cast<ui::MainWindow*>(client->window());
             return std::vector<std::pair<QWidget*, int>>{
                 {w->logList(), dy}, {w->sourceFile(), dy}, {w->sourceDir(), dy}};
         }},
        {"Configuration", twips(0, 0, 6135, 3075).size(),
         [&](WindowRig& rig, std::unique_ptr<QWidget>& window) {
             LoadAppState(rig.state, rig.drive.store());
             window = std::make_unique<ui::ConfigDialog>(rig.state, rig.drive.store(), prompts, listener);
             window->show();
             return window.get();
         },
         [](QWidget* d) {
             auto* c = static_cast<ui::ConfigDialog*>(d);
             return std::vector<std::pair<QWidget*, int>>{{c->driveDisp(), dy}, {c->driveList(), dy}};
         }},
        {"Files", twips(0, 0, 8220, 5775).size(),
         [&](WindowRig& rig, std::unique_ptr<QWidget>& window) {
             LoadAppState(rig.state, rig.drive.store());
             window = std::make_unique<ui::FilesDialog>(rig.state, rig.drive.store(), prompts);
             window->show();
             return window.get();
         },
         [](QWidget* d) {
             auto* f = static_cast<ui::FilesDialog*>(d);
             std::vector<std::pair<QWidget*, int>> out;
             for (int half : {0, 1})
                 for (QWidget* list : {static_cast<QWidget*>(f->addDir(half)), static_cast<QWidget*>(f->addFile(half)),
                                       static_cast<QWidget*>(f->fileList(half))})
                     out.push_back({list, dy / 4});
             return out;
         }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.key);
        WindowRig rig;
        std::unique_ptr<QWidget> dialog;
        QWidget* client = w.open(rig, dialog);
        ASSERT_EQ(client->size(), w.opening);
        QWidget* top = client->window();
        const auto lists = w.lists(client);
        // What the window's own layout overlaps (a label over the edge of its list) may stay so.
        const std::set<std::string> atOpening = covered(client);
        std::vector<QSize> before;
        for (const auto& [list, grows] : lists) before.push_back(list->size());
        top->resize(top->size() + QSize(dx, dy));
        QCoreApplication::processEvents();
        ASSERT_EQ(client->size(), w.opening + QSize(dx, dy));
        for (std::size_t i = 0; i < lists.size(); ++i) {
            SCOPED_TRACE(lists[i].first->objectName().toStdString());
            EXPECT_EQ(lists[i].first->height(), before[i].height() + lists[i].second);
            EXPECT_GT(lists[i].first->width(), before[i].width());
        }
        EXPECT_EQ(covered(client), atOpening);
        savedPicture(top, QStringLiteral("grown-") + QString::fromLatin1(w.key));
        top->close();
        if (dialog) dialog.reset();
        EXPECT_EQ(platform::SettingsStore(rig.drive.store().file()).value("Windows", w.key, ""),
                  std::to_string(w.opening.width() + dx) + "x" + std::to_string(w.opening.height() + dy));

        // The next opening takes the kept size; one that is no size, or smaller, is not taken.
        for (const auto& [kept, size] : {std::pair<std::string, QSize>{"", w.opening + QSize(dx, dy)},
                                         {"12x", w.opening},
                                         {"100x100", w.opening}}) {
            SCOPED_TRACE(kept);
            if (!kept.empty()) {
                ASSERT_TRUE(rig.drive.store().setValue("Windows", w.key, kept));
            }
            rig.window.reset();
            QWidget* again = w.open(rig, dialog);
            EXPECT_EQ(again->size(), size);
            EXPECT_EQ(covered(again), atOpening);
            dialog.reset();
        }
    }
}

TEST(WindowGrowth, EdgesFollowTheirSharesAndKeptSizesAreChecked) {
    using namespace ui_model;
    const struct {
        Growth growth;
        int dx, dy;
        Rect out;
    } cases[] = {
        {{0, 0, 0, 0}, 100, 50, {10, 20, 30, 40}},        {{1, 1, 0, 0}, 100, 50, {110, 70, 30, 40}},
        {{0, 0, 1, 1}, 100, 50, {10, 20, 130, 90}},       {{0.35, 0, 0.65, 1}, 101, 50, {45, 20, 96, 90}},
        {{0.325, 0, 0.325, 0}, 101, 0, {43, 20, 63, 40}}, {{1, 1, 1, 1}, -20, -5, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) EXPECT_EQ(grown({10, 20, 30, 40}, c.growth, c.dx, c.dy), c.out);
    // Two controls sharing an edge stay side by side whatever the growth.
    for (int dx = 0; dx < 50; ++dx) {
        const Rect left = grown({0, 0, 100, 10}, {0, 0, 0.35, 0}, dx, 0);
        const Rect right = grown({100, 0, 100, 10}, {0.35, 0, 0.65, 0}, dx, 0);
        EXPECT_EQ(left.left + left.width, right.left) << dx;
        EXPECT_EQ(right.left + right.width, 200 + dx) << dx;
    }
    const Size opening{400, 300};
    const struct {
        const char* kept;
        Size size;
    } kept[] = {{"640x480", {640, 480}}, {"400x300", {400, 300}},
                {"399x480", opening},    {"640x", opening},
                {"x480", opening},       {"640x480x2", opening},
                {"-640x480", opening},   {"64000x480", opening},
                {" 640x480", opening},   {"", opening}};
    for (const auto& k : kept) EXPECT_EQ(sizeToOpen(k.kept, opening), k.size) << k.kept;
    EXPECT_EQ(sizeText({640, 480}), "640x480");
}

}  // namespace
}  // namespace kavrel::test
