/*
 * Builds a small window in a given engine for front-end tests, with dialogs hung under the same
 * root as they are asked for. Clicks are counted in the Dialog records, so a test steps the engine
 * and then compares the counters. The fixture owns these records and refers to the objects and
 * components through the engine. The click handlers refer to the records, so no click may arrive
 * once the fixture is gone.
 */
#pragma once

#include "runtime/engine/Engine.h"
#include "runtime/engine/ui/Button.h"
#include "runtime/engine/ui/CanvasGroup.h"
#include "runtime/engine/ui/Image.h"
#include "runtime/engine/ui/Text.h"

#include <memory>
#include <string>
#include <vector>

namespace zorvik::frontend_test {

// A small window built by hand: a tips text, a progress fill, a plain image, and dialogs added on demand.
struct UiFixture {
    explicit UiFixture(engine::Engine& engine) : engine(engine) {
        root = &engine.CreateObject("Window");
        tips = &engine.CreateObject("tips", root).AddComponent<engine::Text>();
        tips->SetText("初始化游戏！");
        auto& fill = engine.CreateObject("Fill", root).AddComponent<engine::Image>();
        fill.SetType(engine::Image::Type::Filled);
        fill.SetFillAmount(0.75f);
        bar = &fill;
        engine.CreateObject("Backdrop", root).AddComponent<engine::Image>();
    }

    struct Dialog {
        engine::GameObject* object;
        engine::Text* content;
        engine::Button* ok;
        engine::Button* cancel;
        int oks = 0;
        int cancels = 0;
    };

    // A box whose buttons count their clicks; `withOk` false leaves only the cancel button shown.
    Dialog& AddDialog(const std::string& text, bool withOk = true) {
        // Each record has its own allocation, so the handlers and the references held by tests
        // stay valid when a later dialog makes the vector grow.
        Dialog& dialog = *owned.emplace_back(std::make_unique<Dialog>());
        dialog.object = &engine.CreateObject("Box", root);
        dialog.content = &engine.CreateObject("txt_content", dialog.object).AddComponent<engine::Text>();
        dialog.content->SetText(text);
        dialog.ok = &AddButton(*dialog.object, "btn_ok", "确定", "confirm", -100);
        // Two buttons stand at x -100 and 100; a lone cancel button moves to the middle at 0.
        dialog.cancel = &AddButton(*dialog.object, "btn_cancel", "取消", "cancel", withOk ? 100 : 0);
        // The ok button is created in either case and just deactivated, so `ok` is never null.
        dialog.ok->Owner().SetActive(withOk);
        dialog.ok->AddClickHandler([&dialog] { ++dialog.oks; });
        dialog.cancel->AddClickHandler([&dialog] { ++dialog.cancels; });
        return dialog;
    }

    // The label is a Text on a child object, not on the button's own, so a front end has to look
    // below the button for it.
    engine::Button& AddButton(engine::GameObject& parent, const std::string& name, const std::string& label,
                              const std::string& role, float x) {
        engine::GameObject& object = engine.CreateObject(name, &parent);
        object.SetLocalPosition({x, -80, 0});
        auto& button = object.AddComponent<engine::Button>();
        button.SetRole(role);
        engine.CreateObject("Text", &object).AddComponent<engine::Text>().SetText(label);
        return button;
    }

    engine::Engine& engine;
    engine::GameObject* root = nullptr;
    engine::Text* tips = nullptr;
    engine::Image* bar = nullptr;
    std::vector<std::unique_ptr<Dialog>> owned;
};

} // namespace zorvik::frontend_test
