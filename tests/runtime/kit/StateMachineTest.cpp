#include "runtime/kit/StateMachine.h"

#include "runtime/base/TypeName.h"
#include "runtime/tasks/Scheduler.h"
#include "support/TypeOf.h"
#include "support/World.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik {

namespace {

using testing_support::World;

using Journal = std::vector<std::string>;

// A node that writes each call into a journal shared by the test.
template <char Name> class Node : public kit::IStateNode {
public:
    explicit Node(Journal& journal) : _journal(journal) {}
    tasks::Task<> OnCreate(kit::StateMachine* machine) override {
        // The string constructor repeats Name once, so Node<'A'> writes "A.create". The distinct
        // template argument also makes A, B and C separate classes, which matters because the
        // machine finds nodes by class.
        _journal.push_back(std::string(1, Name) + ".create");
        createdWith = machine;
        // The co_return turns the function into a coroutine. With no co_await before it, the body
        // finishes without suspending, so the journal entry is there when the call returns.
        co_return;
    }
    tasks::Task<> OnEnter() override {
        _journal.push_back(std::string(1, Name) + ".enter");
        co_return;
    }
    tasks::Task<> OnUpdate() override {
        _journal.push_back(std::string(1, Name) + ".update");
        co_return;
    }
    tasks::Task<> OnExit() override {
        _journal.push_back(std::string(1, Name) + ".exit");
        co_return;
    }
    // Stays null until OnCreate has run, which lets a test tell a created node from one that was
    // merely constructed.
    kit::StateMachine* createdWith = nullptr;

private:
    // A reference, so the journal must outlive the node. The machine owns the nodes, hence the
    // journal must outlive the machine too.
    Journal& _journal;
};
using A = Node<'A'>;
using B = Node<'B'>;
using C = Node<'C'>;

// An OnEnter that suspends and then changes state itself, as the patch states do after a web request.
class Waiting : public kit::IStateNode {
public:
    tasks::Task<> OnCreate(kit::StateMachine* machine) override {
        _machine = machine;
        co_return;
    }
    tasks::Task<> OnEnter() override {
        // Two waits put the state change in the second step after Run, so a test can look at the
        // machine once while the enter is still suspended.
        co_await tasks::NextFrame();
        co_await tasks::NextFrame();
        // Runs from inside this node's own OnEnter, so the machine has to cope with leaving a node
        // whose enter has not returned yet. A must have been added beforehand.
        _machine->ChangeState<A>();
    }
    tasks::Task<> OnUpdate() override { co_return; }
    tasks::Task<> OnExit() override { co_return; }

private:
    kit::StateMachine* _machine = nullptr;
};

// Member order matters: destruction runs in reverse, so the machine and its nodes go before the
// owner and journal they refer to, and world goes last.
class StateMachineTest : public testing::Test {
protected:
    World world;
    Journal journal;
    int owner = 0;
    kit::StateMachine machine{&owner};

    void AddThree() {
        machine.AddNode(std::make_unique<A>(journal));
        machine.AddNode(std::make_unique<B>(journal));
        machine.AddNode(std::make_unique<C>(journal));
    }
};

TEST_F(StateMachineTest, AddingANodeCallsItsCreateAtOnceWithTheMachine) {
    auto node = std::make_unique<A>(journal);
    // The raw pointer is taken before the move, because ownership passes to the machine and node
    // is null afterwards. It stays usable while the machine keeps the node.
    A* added = node.get();
    machine.AddNode(std::move(node));
    EXPECT_EQ(journal, Journal{"A.create"});
    EXPECT_EQ(added->createdWith, &machine);
    EXPECT_EQ(machine.Owner(), &owner);
    EXPECT_EQ(machine.CurrentNode(), nullptr);
}

TEST_F(StateMachineTest, RunEntersTheEntryAfterEveryCreate) {
    AddThree();
    machine.Run<B>();
    EXPECT_EQ(journal, (Journal{"A.create", "B.create", "C.create", "B.enter"}));
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(B));
    // After Run there is no earlier node, and the machine reports the entry itself as the previous
    // one instead of null.
    EXPECT_EQ(machine.PreviousNode(), machine.CurrentNode());
    // The types come back in the order of adding, whichever node was the entry.
    EXPECT_EQ(machine.NodeTypes(), (std::vector<std::type_index>{typeid(A), typeid(B), typeid(C)}));
}

TEST_F(StateMachineTest, RunAtAClassNeverAddedThrows) {
    machine.AddNode(std::make_unique<A>(journal));
    // An unknown entry throws, unlike ChangeState with an unknown class, which logs and returns.
    EXPECT_THROW(machine.Run<B>(), std::logic_error);
    EXPECT_EQ(machine.CurrentNode(), nullptr);
}

TEST_F(StateMachineTest, SecondNodeOfAClassIsRefusedWithAnErrorAndTheFirstStays) {
    auto first = std::make_unique<A>(journal);
    A* kept = first.get();
    machine.AddNode(std::move(first));
    machine.AddNode(std::make_unique<A>(journal));
    // A single create entry shows that the refused second node never had its OnCreate called.
    EXPECT_EQ(journal, Journal{"A.create"});
    EXPECT_EQ(machine.NodeCount(), 1u);
    // ASSERT stops the test here if the log is empty, since indexing element 0 would then be
    // undefined.
    ASSERT_EQ(world.Log().Lines().size(), 1u);
    EXPECT_EQ(world.Log().Lines()[0].level, base::Level::Error);
    EXPECT_EQ(world.Log().Lines()[0].text, "State node already existed : " + base::TypeName(typeid(A)));
    machine.Run<A>();
    EXPECT_EQ(machine.CurrentNode(), kept);
}

TEST_F(StateMachineTest, ChangeStateExitsThenEntersWithinTheCall) {
    AddThree();
    machine.Run<A>();
    // Drops the create and enter entries, so the comparison below covers nothing but the change
    // itself.
    journal.clear();
    kit::IStateNode* before = machine.CurrentNode();
    machine.ChangeState<C>();
    EXPECT_EQ(journal, (Journal{"A.exit", "C.enter"}));
    EXPECT_EQ(machine.PreviousNode(), before);
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(C));
}

// Every retry of the patch flow relies on this.
TEST_F(StateMachineTest, ChangingToTheCurrentClassExitsAndReentersIt) {
    AddThree();
    machine.Run<B>();
    journal.clear();
    machine.ChangeState<B>();
    EXPECT_EQ(journal, (Journal{"B.exit", "B.enter"}));
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(B));
    // Leaving and re-entering the same node makes it both previous and current.
    EXPECT_EQ(machine.PreviousNode(), machine.CurrentNode());
}

TEST_F(StateMachineTest, ChangeToAnUnknownClassLogsAnErrorAndChangesNothing) {
    machine.AddNode(std::make_unique<A>(journal));
    machine.Run<A>();
    journal.clear();
    machine.ChangeState<C>();
    // The journal is still empty, so the target is looked up before the current node is exited;
    // otherwise "A.exit" would be here.
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(A));
    ASSERT_EQ(world.Log().Lines().size(), 1u);
    EXPECT_EQ(world.Log().Lines()[0].level, base::Level::Error);
    EXPECT_EQ(world.Log().Lines()[0].text, "Can not found state node : " + base::TypeName(typeid(C)));
}

TEST_F(StateMachineTest, UpdateTicksOnlyTheCurrentNodeAndNothingBeforeRun) {
    AddThree();
    machine.Update();
    // Just the three create entries: an Update before Run is allowed and does nothing.
    EXPECT_EQ(journal.size(), 3u);
    machine.Run<C>();
    machine.Update();
    machine.Update();
    EXPECT_EQ(journal, (Journal{"A.create", "B.create", "C.create", "C.enter", "C.update", "C.update"}));
}

// The machine never waits for OnEnter: the suspended node is current at once and changes state frames later.
TEST_F(StateMachineTest, SuspendedEnterGoesOnInLaterFramesWhileItsNodeIsCurrent) {
    machine.AddNode(std::make_unique<A>(journal));
    machine.AddNode(std::make_unique<Waiting>());
    // Returns while OnEnter is suspended at its first NextFrame.
    machine.Run<Waiting>();
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(Waiting));
    // This step finishes the first wait and reaches the second; the next step finishes that one
    // and runs ChangeState<A>.
    world.Step();
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(Waiting));
    world.Step();
    EXPECT_EQ(testing_support::TypeOf(machine.CurrentNode()), typeid(A));
    EXPECT_EQ(journal.back(), "A.enter");
}

TEST_F(StateMachineTest, ObserverSeesEveryChangeBetweenExitAndEnter) {
    AddThree();
    struct Seen {
        const kit::IStateNode* exited;
        const kit::IStateNode* entered;
        // A copy of the newest journal entry at the moment of the notification, which places the
        // observer call between exit and enter.
        std::string lastCall;
    };
    std::vector<Seen> seen;
    // The observer belongs to the class, not to one machine, and this one captures locals by
    // reference. It has to be removed before the test returns, or a later machine would call into
    // dead variables.
    kit::StateMachine::SetObserver([&](const kit::StateMachine& observed, const kit::IStateNode* exited,
                                       const kit::IStateNode& entered) {
        EXPECT_EQ(&observed, &machine);
        seen.push_back({exited, &entered, journal.back()});
    });
    machine.Run<A>();
    kit::IStateNode* a = machine.CurrentNode();
    machine.ChangeState<A>();
    // Cleared ahead of the ASSERT below, which can leave the test early. The change to B that
    // follows must go unseen, so seen holds two entries after three transitions.
    kit::StateMachine::SetObserver({});
    machine.ChangeState<B>();
    ASSERT_EQ(seen.size(), 2u);
    // Run leaves no node, so the first notification carries a null exited pointer.
    EXPECT_EQ(seen[0].exited, nullptr);
    EXPECT_EQ(seen[0].entered, a);
    EXPECT_EQ(seen[0].lastCall, "C.create");
    EXPECT_EQ(seen[1].exited, a);
    EXPECT_EQ(seen[1].entered, a);
    // For A to A the exit is already written and the enter is not. Were the observer called after
    // the enter, this would read "A.enter".
    EXPECT_EQ(seen[1].lastCall, "A.exit");
}

} // namespace

} // namespace zorvik
