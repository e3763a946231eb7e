// Lifetimes: the deletion queue, widgets deleting themselves or their parents from inside their
// handlers, and the root controller going away. Run under ASan and LeakSanitizer.
#include "tests/GUI/gui_test_support.h"

#include "core/GUI/GUI_containers.h"
#include "core/GUI/GUI_frame.h"
#include "core/GUI/GUI_mouse.h"

using namespace gui_test;

namespace {

class DeletionQueue : public gui_fixture {};
class RootController : public gui_fixture {};

// Counts its deletions through a shared counter.
class counted_controller : public probe_controller {
public:
    // The counter is held by pointer and written in the destructor, so it must outlive the
    // controller; the tests declare it first.
    counted_controller(const std::string& name, int* deaths, event_log* log = nullptr)
        : probe_controller(name, log), deaths(deaths)
    {
    }
    ~counted_controller() override { ++*deaths; }
    int* deaths;
};

// The widget is made without a parent and handed to the controller, which owns it from then on, so
// callers do not delete it.
probe* give_root(gui_widget_controller& c, const std::string& name = "root")
{
    auto* w = new probe(name, nullptr);
    c.set_root_widget(w);
    return w;
}

TEST_F(DeletionQueue, destroy_later_queues_once_and_the_idle_pass_deletes)
{
    int deaths = 0;
    event_log log;
    auto* c = new counted_controller("c", &deaths, &log);
    c->destroy_later();
    c->destroy_later();
    EXPECT_EQ(GUI_state().deletion_queue.size(), 1u);
    // Each call announces the deletion again; it is the queue entry that is not repeated.
    EXPECT_EQ(log, (event_log{"will_delete WC:c", "will_delete WC:c"}));
    GUI_idle();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(GUI_state().deletion_queue.empty());
}

TEST_F(DeletionQueue, parent_and_child_both_queued_are_each_deleted_once)
{
    int deaths = 0;
    auto* parent = new counted_controller("parent", &deaths);
    give_root(*parent);
    auto* child = new counted_controller("child", &deaths);
    give_root(*child, "child root");
    parent->add_child(child, parent->root_widget());
    parent->destroy_later();  // in front: its destructor deletes the child
    // Both have an entry when the pass begins. The child dies inside the parent's destructor, so
    // its entry must vanish with it, or the pass would go on to delete freed memory.
    child->destroy_later();
    GUI_idle();
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(GUI_state().deletion_queue.empty());
}

TEST_F(DeletionQueue, an_owner_may_delete_a_queued_controller_directly)
{
    int deaths = 0;
    auto* a = new counted_controller("a", &deaths);
    auto* b = new counted_controller("b", &deaths);
    a->destroy_later();
    b->destroy_later();
    // The destructor takes the controller out of the queue, leaving the other one for the idle
    // pass.
    delete a;
    EXPECT_EQ(GUI_state().deletion_queue.size(), 1u);
    GUI_idle();
    EXPECT_EQ(deaths, 2);
}

TEST_F(DeletionQueue, a_busy_controller_blocks_those_behind_it_and_suspension_holds_all)
{
    int deaths = 0;
    auto* busy = new counted_controller("busy", &deaths);
    auto* behind = new counted_controller("behind", &deaths);
    busy->set_busy_count(1);
    busy->destroy_later();
    behind->destroy_later();
    // The pass stops at the busy controller in front instead of skipping it, so the one behind
    // waits although it is not busy itself.
    GUI_idle();
    EXPECT_EQ(deaths, 0);
    busy->set_busy_count(0);
    // Nothing is busy any more, so the suspension alone holds the queue here.
    GUI_suspend_idle();
    GUI_idle();
    EXPECT_EQ(deaths, 0);
    GUI_resume_idle();
    GUI_idle();
    EXPECT_EQ(deaths, 2);
}

TEST_F(DeletionQueue, children_go_before_the_parents_tree)
{
    event_log log;
    auto* parent = new probe_controller("parent");
    probe* proot = give_root(*parent);
    auto* slot = new gui_wc_placeholder(5, proot);
    (void)slot;
    auto* child = new probe_controller("child");
    auto* croot = new probe("croot", nullptr, -1, 0, &log);
    child->set_root_widget(croot);
    // Id 5 is how the placeholder is found; the child's root widget then becomes its child, as the
    // assertion below checks.
    parent->install_child_controller(5, child);
    ASSERT_EQ(croot->parent(), parent->find_widget(5));
    delete parent;  // the child's tree leaves the placeholder before the placeholder dies
}

TEST_F(DeletionQueue, a_widget_deleting_itself_in_its_own_press_leaves_no_capture)
{
    probe_controller c("screen");
    probe* root = give_root(c);
    auto* victim = new probe("victim", root);
    victim->down_answer = GUI_TAKEN;
    // The handler destroys the widget whose press is still being processed, so the pointer layer
    // must not touch it or capture it after the call, even though the answer was set to taken.
    victim->on_down = [victim] { delete victim; };
    GUI_set_root_controller(&c, 0);
    root->layout({0, 0, 100, 100});
    GUI_mouse_down(press(5, 5), 1);
    EXPECT_EQ(GUI_mouse_capture(0), nullptr);
    // Without a capture the release reaches nobody, which is reported as 1.
    EXPECT_EQ(GUI_mouse_up(press(5, 5)), 1);
    // The controller lives on the stack, so it is unhooked as root before it goes out of scope.
    GUI_set_root_controller(nullptr, 0);
}

TEST_F(DeletionQueue, a_widget_deleting_its_parent_while_dragging)
{
    probe_controller c("screen");
    probe* root = give_root(c);
    auto* box = new probe("box", root);
    auto* handle = new probe("handle", box);
    handle->down_answer = GUI_TAKEN;
    handle->drag_answer = GUI_DECLINED;
    // Deleting the box also deletes the handle, which is the captured widget and is in the middle
    // of its own drag call.
    handle->on_drag = [box] { delete box; };
    GUI_set_root_controller(&c, 0);
    root->layout({0, 0, 100, 100});
    EXPECT_EQ(GUI_mouse_down(press(5, 5), 1), 0);
    EXPECT_EQ(GUI_mouse_capture(0), handle);
    // The drag counts as handled although the widget declined it and no longer exists.
    EXPECT_EQ(GUI_mouse_drag(press(6, 6)), 0);
    EXPECT_EQ(GUI_mouse_capture(0), nullptr);
    EXPECT_EQ(root->children().size(), 0u);
    GUI_set_root_controller(nullptr, 0);
}

TEST_F(RootController, deleting_the_root_controller_clears_root_and_focus)
{
    int deaths = 0;
    auto* c = new counted_controller("root", &deaths);
    probe* root = give_root(*c);
    auto* field = new probe("field", root);
    field->focusable = true;
    GUI_set_root_controller(c, 0);
    root->layout({0, 0, 100, 100});
    ASSERT_TRUE(GUI_take_focus(field));
    // Root, focus and a press all refer to the tree when it is deleted, so each reference has to
    // be dropped by the destructors.
    GUI_mouse_down(press(5, 5), 1);
    delete c;
    EXPECT_EQ(GUI_get_root_controller(), nullptr);
    EXPECT_EQ(GUI_focus_root(), nullptr);
    // A frame without a root does nothing.
    GUI_update_frame({0, 0, 100, 100});
    GUI_idle();
    // The drag finds no target and reports 1, and a key is likewise not consumed.
    EXPECT_EQ(GUI_mouse_drag(press(6, 6)), 1);
    EXPECT_FALSE(GUI_key('a', 'A', GUI_KEY_DOWN));
}

TEST_F(RootController, a_queued_root_controller_is_deleted_in_the_idle_pass_and_the_next_frame_runs)
{
    int deaths = 0;
    auto* c = new counted_controller("modal", &deaths);
    give_root(*c);
    GUI_set_root_controller(c, 1);
    c->destroy_later();
    // Being queued does not stop the controller from serving as root: this frame still runs with
    // it, and the idle pass afterwards deletes it.
    GUI_update_frame({0, 0, 10, 10});
    GUI_idle();
    EXPECT_EQ(deaths, 1);
    GUI_update_frame({0, 0, 10, 10});
    GUI_idle();
}

TEST_F(RootController, set_root_widget_with_the_current_root_or_a_widget_inside_it)
{
    probe_controller c("c");
    probe* root = give_root(c);
    c.set_root_widget(root);  // nothing happens
    EXPECT_EQ(c.root_widget(), root);
    auto* inner = new probe("inner", root);
    // The inner widget has to leave its parent before the old tree is deleted, or it would be
    // deleted along with it.
    c.set_root_widget(inner);  // the old tree goes, the inner widget survives as the root
    EXPECT_EQ(c.root_widget(), inner);
    EXPECT_EQ(inner->parent(), nullptr);
    EXPECT_EQ(inner->attached_controller(), &c);
    EXPECT_EQ(inner->commander_parent(), &c);
}

}  // namespace
