#include "runtime/engine/ComponentRegistry.h"
#include "runtime/engine/Engine.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

// Global, because components built from JSON are created by the engine and a test has no chance to
// hand them a list.
std::vector<std::string> lifeCycle;

// Writes its life-cycle calls into lifeCycle under its "label" field.
class Life : public engine::ComponentOf<Life> {
public:
    // Runs for components built from JSON, before Awake, and may already use Owner for the default
    // label. A component added with AddComponent<Life>() skips it, so its label is still empty
    // when it awakes and the tests see ".awake".
    void Deserialize(const engine::Fields& fields) override {
        label = fields.Text("label", Owner().Name());
        peer = fields.Text("peer");
    }
    void Awake() override {
        std::string seen;
        if (!peer.empty()) {
            // Looks for a sibling by name through the parent. Finding it together with its Life
            // component proves that the rest of the tree existed before this Awake; a component on
            // a root object always misses.
            engine::GameObject* other = Owner().Parent() ? Owner().Parent()->Find(peer) : nullptr;
            seen = other && other->GetComponent<Life>() ? " sees " + peer : " misses " + peer;
        }
        lifeCycle.push_back(label + ".awake" + seen);
    }
    void OnEnable() override {
        // Off unless a test asks for it, so the expected lists of the other tests stay free of
        // enable entries.
        if (journalEnable)
            lifeCycle.push_back(label + ".enable");
    }
    void Start() override { lifeCycle.push_back(label + ".start"); }
    void Update() override {
        lifeCycle.push_back(label + ".update");
        // Called after the entry is written, so whatever the callback sets off, such as a destroy,
        // follows the update in the list.
        if (onUpdate)
            onUpdate(*this);
    }
    void OnDestroy() override {
        lifeCycle.push_back(label + ".destroy");
        if (onDestroy)
            onDestroy(*this);
    }
    std::string label;
    std::string peer;
    bool journalEnable = false;
    std::function<void(Life&)> onUpdate;
    std::function<void(Life&)> onDestroy;
};

class SceneTest : public testing::Test {
protected:
    // The registry is shared by the whole process, so each test registers the same type under the
    // same name again.
    SceneTest() {
        lifeCycle.clear();
        engine::ComponentRegistry::Instance().Register<Life>("Life");
    }
    World world;
    // Bound to world, which must therefore be declared, and so constructed, first.
    engine::Engine& engine = world.Engine();

    engine::Template ParseOrFail(const std::string& json) {
        auto parsed = engine::ParseTemplate("T", json);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. On
        // failure the test gets an empty template and does not touch a missing value.
        EXPECT_TRUE(parsed) << parsed.Error();
        return parsed ? parsed.Value() : engine::Template{};
    }
    engine::SceneDesc SceneOrFail(const std::string& name, const std::string& json) {
        auto parsed = engine::ParseScene(name, json);
        EXPECT_TRUE(parsed) << parsed.Error();
        return parsed ? parsed.Value() : engine::SceneDesc{};
    }
};

TEST_F(SceneTest, ObjectsKeepChildrenInOrderAndPositionsAddUp) {
    engine::GameObject& root = engine.CreateObject("Root");
    root.SetLocalPosition({10, 0, 0});
    engine::GameObject& a = engine.CreateObject("A", &root);
    engine::GameObject& b = engine.CreateObject("B", &root);
    engine::GameObject& leaf = engine.CreateObject("Leaf", &b);
    leaf.SetLocalPosition({1, 2, 3});
    // Root at 10 plus leaf at 1 gives x = 11; B stays at the origin and adds nothing.
    EXPECT_EQ(leaf.WorldPosition(), (engine::Vector3{11, 2, 3}));
    // Setting the world position solves for the local one: 0 - 10 = -10 on x.
    leaf.SetWorldPosition({0, 0, 0});
    EXPECT_EQ(leaf.LocalPosition(), (engine::Vector3{-10, 0, 0}));
    EXPECT_EQ(root.Find("B/Leaf"), &leaf);
    EXPECT_EQ(root.Find("B/Nope"), nullptr);
    EXPECT_EQ(root.FindChild("A"), &a);
    // Moves A behind B, so B becomes child 0 and A child 1.
    a.SetAsLastSibling();
    EXPECT_EQ(&root.Child(0), &b);
    EXPECT_EQ(a.SiblingIndex(), 1u);
    EXPECT_EQ(leaf.OwnerScene(), &engine.ActiveScene());
    b.SetActive(false);
    // Hiding a parent changes what its descendants show, not their own flag, which is what lets
    // them return with the parent.
    EXPECT_FALSE(leaf.ActiveInHierarchy());
    EXPECT_TRUE(leaf.ActiveSelf());
}

TEST_F(SceneTest, InstantiateAwakesOnceTheWholeTreeExistsThenStartsBeforeTheFirstUpdate) {
    engine::GameObject& parent = engine.CreateObject("Canvas");
    auto created = engine.Instantiate(ParseOrFail(R"({"format": 1, "root": {"name": "Window", "children": [
        {"name": "First", "components": [{"type": "Life", "fields": {"peer": "Second"}}]},
        {"name": "Second", "components": [{"type": "Life"}]}]}})"),
                                      &parent);
    ASSERT_TRUE(created) << created.Error();
    EXPECT_EQ(created.Value()->Parent(), &parent);
    // First comes before Second in the tree, yet its Awake already finds Second with its
    // component.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"First.awake sees Second", "Second.awake"}));
    lifeCycle.clear();
    world.Step();
    world.Step();
    // Both starts precede both updates, instead of each component starting and updating in turn,
    // and the second frame starts nothing again.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"First.start", "Second.start", "First.update",
                                                   "Second.update", "First.update", "Second.update"}));
}

TEST_F(SceneTest, InstantiateWithAnUnknownComponentTypeCreatesNothing) {
    auto created = engine.Instantiate(ParseOrFail(R"({"format": 1, "root": {"name": "W", "children": [
        {"name": "Ok", "components": [{"type": "Life"}]}, {"name": "Bad", "components": [{"type": "NoSuchType"}]}]}})"));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.Error(), "T: unknown component type \"NoSuchType\" on \"Bad\"");
    // "Ok" comes before the bad object and could have been built. With no root left and no Awake
    // recorded, the failure leaves no partial tree behind.
    EXPECT_EQ(engine.ActiveScene().RootCount(), 0u);
    EXPECT_TRUE(lifeCycle.empty());
}

// Boot's Start instantiates the patch window; the window's components must still start before they update.
class Spawner : public engine::ComponentOf<Spawner> {
public:
    void Start() override {
        // AddComponent awakes the component before it returns, so the label set afterwards is
        // missing from ".awake" but present from the start on.
        engine::Engine::Get().CreateObject("Spawned").AddComponent<Life>().label = "spawned";
    }
};

TEST_F(SceneTest, ComponentCreatedInAStartStartsBeforeItsFirstUpdate) {
    engine.CreateObject("Boot").AddComponent<Spawner>();
    world.Step();
    world.Step();
    // Two frames give a single update, so the new component does not update in the frame that
    // created it; its start comes first in any case.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{".awake", "spawned.start", "spawned.update"}));
}

TEST_F(SceneTest, InactiveObjectsNeitherStartNorUpdateUntilActivated) {
    engine::GameObject& object = engine.CreateObject("Sleeper");
    object.AddComponent<Life>().label = "S";
    // Hidden after Awake but before the first frame. The start is only postponed: it comes in the
    // first frame after the object is shown, ahead of that frame's update.
    object.SetActive(false);
    world.Step();
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{".awake"}));
    object.SetActive(true);
    world.Step();
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{".awake", "S.start", "S.update"}));
}

// OnEnable comes right after Awake for a shown object, and within the call that shows it again; a component
// under a hidden ancestor waits until the whole path is shown.
TEST_F(SceneTest, OnEnableRunsWhenAComponentBecomesShownWithinTheCall) {
    engine::GameObject& panel = engine.CreateObject("Panel");
    engine::GameObject& box = engine.CreateObject("Box", &panel);
    box.SetActive(false);
    auto add = [](engine::GameObject& object, const std::string& label) {
        // Label and flag are set before the component is added, because Awake and OnEnable both
        // run inside AddComponent.
        auto life = std::make_unique<Life>();
        life->label = label;
        life->journalEnable = true;
        object.AddComponent(std::move(life));
    };
    add(panel, "P");
    add(box, "B");
    // B awakes although its box is hidden, but is not enabled.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"P.awake", "P.enable", "B.awake"}));

    lifeCycle.clear();
    panel.SetActive(false);
    // The box's own flag is now on, while its parent is still off.
    box.SetActive(true);
    EXPECT_EQ(lifeCycle, std::vector<std::string>{}); // the panel still hides the box
    panel.SetActive(true);
    // One call on the panel enables every component whose path has become fully shown, parent
    // before child.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"P.enable", "B.enable"}));
    panel.SetActive(true); // already shown: nothing
    EXPECT_EQ(lifeCycle.size(), 2u);

    lifeCycle.clear();
    engine.Clone(box, &panel);
    // The copy takes over label and flag from the original. The box is shown by now, so the copy
    // is enabled within Clone.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"B.awake", "B.enable"}));
}

TEST_F(SceneTest, CloneCopiesTheTreeAsTheLastChildAndAwakesTheCopy) {
    engine::GameObject& parent = engine.CreateObject("Parent");
    engine::GameObject& original = engine.CreateObject("Item", &parent);
    original.SetLocalPosition({1, 1, 1});
    original.AddComponent<Life>().label = "orig";
    engine.CreateObject("Child", &original).SetActive(false);
    engine.CreateObject("Other", &parent);
    lifeCycle.clear();
    engine::GameObject& copy = engine.Clone(original, &parent);
    // Item is 0 and Other is 1, so the copy goes to the end at 2 and not next to its original.
    EXPECT_EQ(copy.SiblingIndex(), 2u);
    EXPECT_EQ(copy.Name(), "Item");
    EXPECT_EQ(copy.LocalPosition(), original.LocalPosition());
    ASSERT_NE(copy.FindChild("Child"), nullptr);
    EXPECT_FALSE(copy.FindChild("Child")->ActiveSelf());
    ASSERT_NE(copy.GetComponent<Life>(), nullptr);
    EXPECT_NE(copy.GetComponent<Life>(), original.GetComponent<Life>());
    // The copied component must point at its new object; a plain member copy would leave it with
    // the original as owner.
    EXPECT_EQ(&copy.GetComponent<Life>()->Owner(), &copy);
    // The original awoke before it had a label. Here the copy already carries "orig", so fields
    // are copied before Awake.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"orig.awake"}));
}

TEST_F(SceneTest, FindReturnsTheFirstActiveObjectByNameActiveSceneFirst) {
    engine::GameObject& survivor = engine.CreateObject("Shared");
    // Takes the object out of the active scene, so that it ranks behind objects there in a search
    // by name.
    engine.DontDestroyOnLoad(survivor);
    EXPECT_EQ(engine.Find("Shared"), &survivor);
    engine::GameObject& hiddenParent = engine.CreateObject("Hidden");
    hiddenParent.SetActive(false);
    engine.CreateObject("Shared", &hiddenParent);
    // The new "Shared" is active itself but sits under a hidden parent, so Find passes over it.
    EXPECT_EQ(engine.Find("Shared"), &survivor);
    engine::GameObject& visible = engine.CreateObject("Shared");
    // The active scene wins even over an older survivor.
    EXPECT_EQ(engine.Find("Shared"), &visible);
    engine.DestroyImmediate(visible);
    EXPECT_EQ(engine.Find("Shared"), &survivor);
    EXPECT_EQ(engine.Find("Nobody"), nullptr);
}

TEST_F(SceneTest, LoadSceneReplacesTheSceneButKeepsSurvivors) {
    engine::GameObject& old = engine.CreateObject("Window");
    old.AddComponent<Life>().label = "window";
    engine::GameObject& keeper = engine.CreateObject("Sdk");
    keeper.AddComponent<Life>().label = "sdk";
    engine.DontDestroyOnLoad(keeper);
    // A weak reference, needed because the load destroys the object and a plain pointer could not
    // show that.
    engine::ObjectRef<engine::GameObject> oldRef(&old);
    lifeCycle.clear();
    ASSERT_TRUE(engine.LoadScene(SceneOrFail("HomeScene", R"({"format": 1, "objects": [
        {"name": "Home", "components": [{"type": "Life", "fields": {"label": "home"}}]}]})")));
    // The old scene is torn down before the new one awakes, and the survivor gets no destroy call.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"window.destroy", "home.awake"}));
    EXPECT_FALSE(oldRef);
    EXPECT_EQ(engine.ActiveScene().Name(), "HomeScene");
    EXPECT_EQ(engine.Find("Window"), nullptr);
    EXPECT_EQ(engine.Find("Sdk"), &keeper);
    ASSERT_NE(engine.Find("Home"), nullptr);
    lifeCycle.clear();
    world.Step();
    // The new scene's components come before the survivor's, though the survivor is older. It
    // starts only now because no frame has run before.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"home.start", "sdk.start", "home.update", "sdk.update"}));
}

TEST_F(SceneTest, LoadSceneThatCannotBeBuiltLeavesTheCurrentScene) {
    engine.CreateObject("Window");
    auto status = engine.LoadScene(SceneOrFail("Broken", R"({"format": 1, "objects": [
        {"name": "X", "components": [{"type": "Missing"}]}]})"));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.Error(), "Broken: unknown component type \"Missing\" on \"X\"");
    // The load has to check all component types before it destroys anything; otherwise the failure
    // would leave no scene at all.
    EXPECT_NE(engine.Find("Window"), nullptr);
}

// The last patch state loads the home scene from inside the frame; the objects walked by that frame's loops
// stay valid until the frame ends.
TEST_F(SceneTest, LoadSceneFromAnUpdateIsSafe) {
    engine::GameObject& first = engine.CreateObject("First");
    // The running callback is stored in a component that the load destroys. Freeing that component
    // during the call would pull the function away while it executes.
    first.AddComponent<Life>().onUpdate = [&](Life&) {
        ASSERT_TRUE(engine.LoadScene(SceneOrFail("Next", R"({"format": 1, "objects": [
            {"name": "New", "components": [{"type": "Life", "fields": {"label": "new"}}]}]})")));
    };
    engine.CreateObject("Second").AddComponent<Life>();
    world.Step();
    world.Step();
    // Only one old update appears: First's update loads the scene, both old components get their
    // destroy, and Second is skipped for the rest of the frame. The new component starts and
    // updates once within the two frames.
    EXPECT_EQ(lifeCycle,
              (std::vector<std::string>{".awake", ".awake", ".start", ".start", ".update", ".destroy",
                                        ".destroy", "new.awake", "new.start", "new.update"}));
}

TEST_F(SceneTest, DestroyWaitsForTheEndOfTheFrame) {
    engine::GameObject& object = engine.CreateObject("Doomed");
    Life& life = object.AddComponent<Life>();
    life.label = "doomed";
    // Would request the destroy in every frame, but a second update never comes.
    life.onUpdate = [&](Life&) { engine.Destroy(object); };
    engine::ObjectRef<engine::GameObject> ref(&object);
    world.Step();
    // Checked through the reference, since the object must not be used after the frame.
    EXPECT_FALSE(ref);
    world.Step();
    EXPECT_EQ(lifeCycle,
              (std::vector<std::string>{".awake", "doomed.start", "doomed.update", "doomed.destroy"}));
}

// A hook that destroys part of the dying tree must not make the walk skip an object.
TEST_F(SceneTest, DestroyImmediateCallsEveryOnDestroyOnceEvenWhenAHookDestroysChildren) {
    engine::GameObject& root = engine.CreateObject("Root");
    Life& rootLife = root.AddComponent<Life>();
    rootLife.label = "root";
    for (const char* name : {"a", "b", "c"})
        engine.CreateObject(name, &root).AddComponent<Life>().label = name;
    engine::GameObject* first = root.FindChild("a");
    // Runs while root is already being destroyed. Object "a" gets its OnDestroy from this nested
    // call and must not get another when the outer walk reaches it, and "b" and "c" must not be
    // missed because "a" has left the list.
    rootLife.onDestroy = [&](Life&) { engine.DestroyImmediate(*first); };
    lifeCycle.clear();
    engine.DestroyImmediate(root);
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{"root.destroy", "a.destroy", "b.destroy", "c.destroy"}));
    EXPECT_EQ(engine.ActiveScene().RootCount(), 0u);
    // One more frame runs the engine's loops after the nested destruction, so a leftover entry for
    // a dead object would be met here.
    world.Step();
}

TEST_F(SceneTest, DestroyImmediateDuringTheUpdatesSkipsTheDestroyedComponent) {
    Life& first = engine.CreateObject("First").AddComponent<Life>();
    engine::GameObject& second = engine.CreateObject("Second");
    second.AddComponent<Life>().label = "second";
    first.onUpdate = [&](Life&) { engine.DestroyImmediate(second); };
    lifeCycle.clear();
    world.Step();
    // Second has started and was due to update in this frame; destroyed by First's update, it gets
    // its destroy call and no update.
    EXPECT_EQ(lifeCycle, (std::vector<std::string>{".start", "second.start", ".update", "second.destroy"}));
}

TEST_F(SceneTest, ComponentRegistryCreatesTypesByName) {
    auto& registry = engine::ComponentRegistry::Instance();
    EXPECT_TRUE(registry.Has("Life"));
    EXPECT_NE(dynamic_cast<Life*>(registry.Create("Life").get()), nullptr);
    registry.Register("Temp", [] { return std::make_unique<Life>(); });
    registry.Unregister("Temp");
    // An unknown name gives null and no exception. Temp is also taken out because the registry
    // outlives the test.
    EXPECT_EQ(registry.Create("Temp"), nullptr);
}

} // namespace

} // namespace zorvik
