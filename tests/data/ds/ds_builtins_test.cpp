// ds_builtins_test.cpp - the ds built-ins through the registry: registration order and counts,
// the missing-index error of every member for a bad and for a destroyed container, and the
// behaviours each family pins down (marks, set forms, readers' legacy flags, checked grid access).
#include "data/ds/ds_fixture.h"

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"

namespace {

// Looks up ds built-ins by name in the function registry, calls them with script values, and
// checks the result, the number of errors reported and the console text. Index and CallWith go
// straight to the registered routine for the registration and missing-index tests, while the
// family tests use the fixture's Call. Containers are named by small integers handed out from a
// table per kind, and several tests count on the first one made being 0. Reading errors or console
// text also resets them, so each check covers what happened since the last read, and the order of
// these reads matters.
class DsBuiltins : public DsFixture {
protected:
    // id starts at -1, so a name the lookup does not fill in gives -1, which matches none of the
    // positions expected by the registration test.
    static int Index(const char* name) {
        int id = -1;
        Code_Function_Find(name, &id);
        return id;
    }
    // Calls `name` with `index` then `extra` zeros.
    static RValue CallWith(const char* name, double index, int extra) {
        int id = Index(name);
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(id, &record, &routine, &argc);
        // Arguments after the index are the number 0. The count passed on is the size of this
        // vector, not the registered argc, so extra must cover whatever the routine reads before
        // it reports.
        std::vector<RValue> args(size_t(1 + extra), Real(0));
        args[0] = Real(index);
        // The result is undefined before the call, so a routine that leaves it untouched also
        // reads as undefined. The caller releases what comes back.
        RValue result = Undefined();
        routine(&result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
};

// Positions run from 0 to 129, and the table samples each family's first entry and others up to
// its last: stacks 2 to 12, queues 13 to 24, lists 25 to 45, maps 46 to 73, priority queues 74 to
// 89, grids 90 to 129. A built-in added in the middle moves those after it, so the count and the
// later rows have to change together.
TEST_F(DsBuiltins, RegistrationOrderAndCounts) {
    EXPECT_EQ(Code_Function_Count(), 130);
    struct Case {
        const char* name;
        int index;
        int argc;
    };
    // An argc of -1 marks the members that take a varying number of values, such as ds_list_add,
    // which other tests call with none, one or three values after the index.
    const Case cases[] = {
        {"ds_set_precision", 0, 1}, {"ds_exists", 1, 2},        {"ds_stack_create", 2, 0},
        {"ds_stack_push", 8, -1},   {"ds_stack_read", 12, 2},   {"ds_queue_create", 13, 0},
        {"ds_queue_enqueue", 19, -1}, {"ds_list_create", 25, 0}, {"ds_list_add", 31, -1},
        {"ds_list_set_pre", 45, 3}, {"ds_map_create", 46, 0},   {"ds_map_set_pre", 54, 3},
        {"ds_map_find_previous", 64, 2}, {"ds_map_secure_save", 70, 2}, {"ds_map_secure_save_buffer", 73, 2},
        {"ds_priority_create", 74, 0}, {"ds_priority_read", 89, 2}, {"ds_grid_create", 90, 2},
        {"ds_grid_set", 97, 4},     {"ds_grid_set_grid_region", 108, 8}, {"ds_grid_get", 111, 3},
        {"ds_grid_sort", 129, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Index(c.name), c.index) << c.name;
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        // No row expects 99, so a lookup that leaves argc unwritten fails the comparison.
        int argc = 99;
        Code_Function_Get(Index(c.name), &record, &routine, &argc);
        EXPECT_EQ(argc, c.argc) << c.name;
    }
}

// Each row runs twice, first with an index outside the table and then with one whose container was
// destroyed. Both must give exactly one error, the same message and the result the row names.
// ds_list_destroy and ds_map_destroy are not in the table because they stay silent for an empty
// slot; the loop at the end checks them.
TEST_F(DsBuiltins, EveryMemberReportsAMissingIndex) {
    // name, arguments after the index, what the result holds after the error ('u' undefined,
    // or a number), and whether a destroyed container inside the table is silent.
    struct Case {
        const char* name;
        // Counts the arguments after the index, so ds_grid_set has 3 here against a registered
        // argc of 4.
        int extra;
        char result;
        // Read only when result is not 'u': for example 0 for ds_list_size and -1 for the two list
        // mark members.
        double number;
        const char* create;  // the creator of a container of the kind
    };
    const Case cases[] = {
        {"ds_stack_destroy", 0, 'u', 0, "ds_stack_create"}, {"ds_stack_clear", 0, 'u', 0, "ds_stack_create"},
        {"ds_stack_copy", 1, 'u', 0, "ds_stack_create"},    {"ds_stack_size", 0, 'u', 0, "ds_stack_create"},
        {"ds_stack_empty", 0, 'u', 0, "ds_stack_create"},   {"ds_stack_push", 1, 'u', 0, "ds_stack_create"},
        {"ds_stack_pop", 0, 'u', 0, "ds_stack_create"},     {"ds_stack_top", 0, 'u', 0, "ds_stack_create"},
        {"ds_stack_write", 0, 'u', 0, "ds_stack_create"},   {"ds_stack_read", 1, 'u', 0, "ds_stack_create"},
        {"ds_queue_destroy", 0, 'u', 0, "ds_queue_create"}, {"ds_queue_clear", 0, 'u', 0, "ds_queue_create"},
        {"ds_queue_copy", 1, 'u', 0, "ds_queue_create"},    {"ds_queue_size", 0, 'u', 0, "ds_queue_create"},
        {"ds_queue_empty", 0, 'u', 0, "ds_queue_create"},   {"ds_queue_enqueue", 1, 'u', 0, "ds_queue_create"},
        {"ds_queue_dequeue", 0, 'u', 0, "ds_queue_create"}, {"ds_queue_head", 0, 'u', 0, "ds_queue_create"},
        {"ds_queue_tail", 0, 'u', 0, "ds_queue_create"},    {"ds_queue_write", 0, 'u', 0, "ds_queue_create"},
        {"ds_queue_read", 1, 'u', 0, "ds_queue_create"},
        {"ds_list_clear", 0, 'u', 0, "ds_list_create"},     {"ds_list_copy", 1, 'u', 0, "ds_list_create"},
        {"ds_list_size", 0, 'n', 0, "ds_list_create"},      {"ds_list_empty", 0, 'u', 0, "ds_list_create"},
        {"ds_list_add", 1, 'u', 0, "ds_list_create"},       {"ds_list_insert", 2, 'u', 0, "ds_list_create"},
        {"ds_list_replace", 2, 'u', 0, "ds_list_create"},   {"ds_list_delete", 1, 'u', 0, "ds_list_create"},
        {"ds_list_find_index", 1, 'u', 0, "ds_list_create"}, {"ds_list_find_value", 1, 'u', 0, "ds_list_create"},
        {"ds_list_mark_as_list", 1, 'n', -1, "ds_list_create"}, {"ds_list_mark_as_map", 1, 'n', -1, "ds_list_create"},
        {"ds_list_sort", 1, 'u', 0, "ds_list_create"},      {"ds_list_shuffle", 0, 'u', 0, "ds_list_create"},
        {"ds_list_write", 0, 'u', 0, "ds_list_create"},     {"ds_list_read", 1, 'u', 0, "ds_list_create"},
        {"ds_list_set", 2, 'u', 0, "ds_list_create"},       {"ds_list_set_post", 2, 'u', 0, "ds_list_create"},
        {"ds_list_set_pre", 2, 'u', 0, "ds_list_create"},
        {"ds_map_clear", 0, 'u', 0, "ds_map_create"},       {"ds_map_copy", 1, 'u', 0, "ds_map_create"},
        {"ds_map_size", 0, 'u', 0, "ds_map_create"},        {"ds_map_empty", 0, 'u', 0, "ds_map_create"},
        {"ds_map_add", 2, 'n', 0, "ds_map_create"},         {"ds_map_set", 2, 'u', 0, "ds_map_create"},
        {"ds_map_set_post", 2, 'u', 0, "ds_map_create"},    {"ds_map_add_list", 2, 'n', 0, "ds_map_create"},
        {"ds_map_add_map", 2, 'n', 0, "ds_map_create"},     {"ds_map_replace", 2, 'n', 0, "ds_map_create"},
        {"ds_map_replace_list", 2, 'n', 0, "ds_map_create"}, {"ds_map_delete", 1, 'u', 0, "ds_map_create"},
        {"ds_map_exists", 1, 'u', 0, "ds_map_create"},      {"ds_map_find_value", 1, 'u', 0, "ds_map_create"},
        {"ds_map_find_previous", 1, 'u', 0, "ds_map_create"}, {"ds_map_find_next", 1, 'u', 0, "ds_map_create"},
        {"ds_map_find_first", 0, 'u', 0, "ds_map_create"},  {"ds_map_find_last", 0, 'u', 0, "ds_map_create"},
        {"ds_map_write", 0, 'u', 0, "ds_map_create"},       {"ds_map_read", 1, 'u', 0, "ds_map_create"},
        {"ds_priority_destroy", 0, 'u', 0, "ds_priority_create"}, {"ds_priority_clear", 0, 'u', 0, "ds_priority_create"},
        {"ds_priority_copy", 1, 'u', 0, "ds_priority_create"}, {"ds_priority_size", 0, 'u', 0, "ds_priority_create"},
        {"ds_priority_empty", 0, 'u', 0, "ds_priority_create"}, {"ds_priority_add", 2, 'u', 0, "ds_priority_create"},
        {"ds_priority_change_priority", 2, 'u', 0, "ds_priority_create"},
        {"ds_priority_find_priority", 1, 'u', 0, "ds_priority_create"},
        {"ds_priority_delete_value", 1, 'u', 0, "ds_priority_create"},
        {"ds_priority_delete_min", 0, 'u', 0, "ds_priority_create"}, {"ds_priority_find_min", 0, 'u', 0, "ds_priority_create"},
        {"ds_priority_delete_max", 0, 'u', 0, "ds_priority_create"}, {"ds_priority_find_max", 0, 'u', 0, "ds_priority_create"},
        {"ds_priority_write", 0, 'u', 0, "ds_priority_create"}, {"ds_priority_read", 1, 'u', 0, "ds_priority_create"},
        {"ds_grid_destroy", 0, 'u', 0, "ds_grid_create"},   {"ds_grid_copy", 1, 'u', 0, "ds_grid_create"},
        {"ds_grid_resize", 2, 'u', 0, "ds_grid_create"},    {"ds_grid_width", 0, 'n', 0, "ds_grid_create"},
        {"ds_grid_height", 0, 'n', 0, "ds_grid_create"},    {"ds_grid_clear", 1, 'u', 0, "ds_grid_create"},
        {"ds_grid_set", 3, 'u', 0, "ds_grid_create"},       {"ds_grid_set_pre", 3, 'u', 0, "ds_grid_create"},
        {"ds_grid_set_post", 3, 'u', 0, "ds_grid_create"},  {"ds_grid_add", 3, 'u', 0, "ds_grid_create"},
        {"ds_grid_multiply", 3, 'u', 0, "ds_grid_create"},  {"ds_grid_set_region", 5, 'u', 0, "ds_grid_create"},
        {"ds_grid_add_region", 5, 'u', 0, "ds_grid_create"}, {"ds_grid_multiply_region", 5, 'u', 0, "ds_grid_create"},
        {"ds_grid_set_disk", 4, 'u', 0, "ds_grid_create"},  {"ds_grid_add_disk", 4, 'u', 0, "ds_grid_create"},
        {"ds_grid_multiply_disk", 4, 'u', 0, "ds_grid_create"},
        {"ds_grid_set_grid_region", 7, 'u', 0, "ds_grid_create"},
        {"ds_grid_add_grid_region", 7, 'u', 0, "ds_grid_create"},
        {"ds_grid_multiply_grid_region", 7, 'u', 0, "ds_grid_create"},
        {"ds_grid_get", 2, 'u', 0, "ds_grid_create"},       {"ds_grid_get_sum", 4, 'u', 0, "ds_grid_create"},
        {"ds_grid_get_max", 4, 'u', 0, "ds_grid_create"},   {"ds_grid_get_min", 4, 'u', 0, "ds_grid_create"},
        {"ds_grid_get_mean", 4, 'u', 0, "ds_grid_create"},  {"ds_grid_get_disk_sum", 3, 'u', 0, "ds_grid_create"},
        {"ds_grid_get_disk_max", 3, 'u', 0, "ds_grid_create"}, {"ds_grid_get_disk_min", 3, 'u', 0, "ds_grid_create"},
        {"ds_grid_get_disk_mean", 3, 'u', 0, "ds_grid_create"}, {"ds_grid_value_exists", 5, 'u', 0, "ds_grid_create"},
        {"ds_grid_value_x", 5, 'u', 0, "ds_grid_create"},   {"ds_grid_value_y", 5, 'u', 0, "ds_grid_create"},
        {"ds_grid_value_disk_exists", 4, 'u', 0, "ds_grid_create"},
        {"ds_grid_value_disk_x", 4, 'u', 0, "ds_grid_create"}, {"ds_grid_value_disk_y", 4, 'u', 0, "ds_grid_create"},
        {"ds_grid_shuffle", 0, 'u', 0, "ds_grid_create"},   {"ds_grid_write", 0, 'u', 0, "ds_grid_create"},
        {"ds_grid_read", 1, 'u', 0, "ds_grid_create"},      {"ds_grid_sort", 2, 'u', 0, "ds_grid_create"},
    };
    for (const Case& c : cases) {
        for (bool destroyed : {false, true}) {
            // The containers made here are destroyed at once and their slot is free for the next,
            // so the tables stay small and 99 remains outside them.
            double index = 99;
            if (destroyed) {
                // A container made and destroyed: its index lies inside the table, its slot is empty.
                index = Num(c.create == std::string("ds_grid_create") ? Call(c.create, {Real(2), Real(2)})
                                                                      : Call(c.create, {}));
                // Swaps the six letters of "create" for "destroy", so "ds_list_create" becomes
                // "ds_list_destroy" and the row needs only the creator's name.
                std::string destroy = std::string(c.create).replace(std::string(c.create).find("create"), 6, "destroy");
                Drop(Call(destroy.c_str(), {Real(index)}));
            }
            // Drops anything reported while the container was made and destroyed, so the count
            // below belongs to the one call under test.
            TakeErrors();
            ClearErrors();
            RValue r = CallWith(c.name, index, c.extra);
            // Exactly one: a member that reported the missing index twice, once itself and once
            // through a helper, would fail here as well.
            EXPECT_EQ(TakeErrors(), 1) << c.name << (destroyed ? " destroyed" : " bad index");
            EXPECT_EQ(LastMessage(), "Data structure with index does not exist.") << c.name;
            if (c.result == 'u') {
                EXPECT_EQ(r.kind, KIND_UNDEFINED) << c.name;
            } else {
                EXPECT_EQ(r.kind, KIND_NUMBER) << c.name;
                EXPECT_EQ(r.val, c.number) << c.name;
            }
            Value_Free(&r);
        }
    }
    // The list and map destroy built-ins are silent for an empty slot inside the table.
    for (const char* kind : {"list", "map"}) {
        std::string create = std::string("ds_") + kind + "_create", destroy = std::string("ds_") + kind + "_destroy";
        double index = Num(Call(create.c_str(), {}));
        Drop(Call(destroy.c_str(), {Real(index)}));
        TakeErrors();
        EXPECT_TRUE(IsUndefined(Call(destroy.c_str(), {Real(index)})));
        EXPECT_EQ(TakeErrors(), 0) << kind;
        // Silence covers only the empty slot. An index outside the table is still reported, once,
        // by the same two members.
        EXPECT_TRUE(IsUndefined(Call(destroy.c_str(), {Real(99)})));
        EXPECT_EQ(TakeErrors(), 1) << kind;
    }
}

// Follows one list through adding, marking, finding and the three set forms, then destroys it to
// see what it owned. Later steps rely on the items left by earlier ones, above all item 0, which
// must still hold 4 when it is marked and when the list goes.
TEST_F(DsBuiltins, ListMembers) {
    double l = Num(Call("ds_list_create", {}));
    TakeErrors();
    EXPECT_TRUE(IsUndefined(Call("ds_list_add", {Real(l)})));  // no value: the missing-index error
    EXPECT_EQ(TakeErrors(), 1);
    // Leaves 4 at position 0, "b" at 1 and 6 at 2; the values are appended in argument order.
    Call("ds_list_add", {Real(l), Real(4), Str("b"), Real(6)});
    EXPECT_EQ(Num(Call("ds_list_size", {Real(l)})), 3);
    // Position 99 is outside the list, which answers -1 without an error. A missing list also
    // answers -1, but with one.
    EXPECT_EQ(Num(Call("ds_list_mark_as_map", {Real(l), Real(99)})), -1);
    EXPECT_EQ(TakeErrors(), 0);
    double m = Num(Call("ds_map_create", {}));
    // The steps below need this map to be 0: the four maps made next are then 1 to 4, and the 4
    // stored in item 0 names a live map.
    ASSERT_EQ(m, 0);
    // Item 0 holds 4: make map 4 exist, mark the item, read it back plain.
    for (int i = 0; i < 4; ++i) Call("ds_map_create", {});
    RValue marked = Call("ds_list_mark_as_map", {Real(l), Real(0)});
    EXPECT_EQ(marked.kind, KIND_NUMBER);
    EXPECT_EQ(marked.val, 4);
    RValue found = Call("ds_list_find_value", {Real(l), Real(0)});
    // The mark lives in the kind bits of the stored item, so comparing the whole kind shows that
    // the bit is stripped from the value handed to the script.
    EXPECT_EQ(found.kind, KIND_NUMBER);
    EXPECT_EQ(Text(Call("ds_list_find_value", {Real(l), Real(1)})), "b");
    // Position 3 equals the count, one past the last item, and gives undefined.
    EXPECT_TRUE(IsUndefined(Call("ds_list_find_value", {Real(l), Real(3)})));
    // The match is within the comparison precision, so 6.000000001 finds the 6 at position 2.
    EXPECT_EQ(Num(Call("ds_list_find_index", {Real(l), Real(6 + 1e-9)})), 2);

    // ds_list_set answers a negative position with a console line and changes nothing, whereas
    // ds_list_set_post, further down, ends in a runtime error for the same mistake.
    Call("ds_list_set", {Real(l), Real(-1), Real(1)});
    EXPECT_EQ(TakeConsole(), "LIST 0 index is negative (-1)\n");
    EXPECT_EQ(Num(Call("ds_list_size", {Real(l)})), 3);
    // The list had 3 items, so writing position 5 makes the count 6. The post form answers what
    // the slot held before the write.
    EXPECT_EQ(Num(Call("ds_list_set_post", {Real(l), Real(5), Real(8)})), 0);  // unused storage reads 0
    EXPECT_EQ(Num(Call("ds_list_size", {Real(l)})), 6);
    EXPECT_EQ(Num(Call("ds_list_set_post", {Real(l), Real(5), Real(9)})), 8);
    // The pre form answers the value just written, 10, where the post form above answered the old
    // 8.
    EXPECT_EQ(Num(Call("ds_list_set_pre", {Real(l), Real(5), Real(10)})), 10);
    EXPECT_THROW(Call("ds_list_set_post", {Real(l), Real(-3), Real(1)}), ProcessExited);
    EXPECT_EQ(LastMessage(), "DS_LIST index is negative (-3)\n");

    // Destroying the list destroys the map its marked item names. Map 3 has no mark pointing at it
    // and stays.
    Call("ds_list_destroy", {Real(l)});
    EXPECT_EQ(g_DsMaps.Get(4), nullptr);  // the marked item owned map 4
    EXPECT_NE(g_DsMaps.Get(3), nullptr);
}

// Passes sorted contents from list a to list b, first as saved text and then by a direct copy. The
// last argument of ds_list_sort picks the order: 1 gives 1, 2, 3 and 0 gives 3, 2, 1.
TEST_F(DsBuiltins, ListSortCopyAndReaders) {
    double a = Num(Call("ds_list_create", {})), b = Num(Call("ds_list_create", {}));
    Call("ds_list_add", {Real(a), Real(3), Real(1), Real(2)});
    Call("ds_list_sort", {Real(a), Real(1)});
    std::string text = Text(Call("ds_list_write", {Real(a)}));
    Call("ds_list_read", {Real(b), Str(text.c_str()), Real(0.5)});  // 0.5 is not above 0 as an integer
    EXPECT_EQ(Num(Call("ds_list_find_value", {Real(b), Real(0)})), 1);
    Call("ds_list_copy", {Real(b), Real(a)});
    EXPECT_EQ(Num(Call("ds_list_find_value", {Real(b), Real(2)})), 3);
    Call("ds_list_sort", {Real(b), Real(0)});
    EXPECT_EQ(Num(Call("ds_list_find_value", {Real(b), Real(0)})), 3);
    Call("ds_list_clear", {Real(b)});
    EXPECT_EQ(Num(Call("ds_list_empty", {Real(b)})), 1);
}

// Checks what each add, replace and set form answers, then which values a map accepts as nested
// containers, and finally that destroying the map takes the nested lists with it.
TEST_F(DsBuiltins, MapMembers) {
    double m = Num(Call("ds_map_create", {}));
    EXPECT_EQ(Num(Call("ds_map_add", {Real(m), Str("k"), Real(1)})), 1);
    // Adding a key that is already there answers 0 and keeps the old value, as the find on the
    // next line shows.
    EXPECT_EQ(Num(Call("ds_map_add", {Real(m), Str("k"), Real(2)})), 0);
    EXPECT_EQ(Num(Call("ds_map_find_value", {Real(m), Str("k")})), 1);
    // Replace stores the value whether or not the key exists; its answer tells only whether the
    // key was there. That is why the second call answers 1.
    EXPECT_EQ(Num(Call("ds_map_replace", {Real(m), Str("new"), Real(3)})), 0);
    EXPECT_EQ(Num(Call("ds_map_replace", {Real(m), Str("new"), Real(4)})), 1);
    // For a missing key the post form answers the new value itself, unlike the list form, which
    // answers 0 for unused storage.
    EXPECT_EQ(Num(Call("ds_map_set_post", {Real(m), Str("p"), Real(5)})), 5);
    Call("ds_map_set", {Real(m), Str("p"), Real(2)});
    EXPECT_EQ(Num(Call("ds_map_set_post", {Real(m), Str("p"), Real(5)})), 2);
    EXPECT_EQ(Num(Call("ds_map_set_pre", {Real(m), Str("p"), Real(6)})), 6);

    // Nested lists: only a plain real naming a list is taken by the add form.
    double l = Num(Call("ds_list_create", {}));
    // With the list made above these are lists 0 to 3, so 2 and 3 below name real lists and 17
    // does not.
    for (int i = 0; i < 3; ++i) Call("ds_list_create", {});
    TakeErrors();
    EXPECT_EQ(Num(Call("ds_map_add_list", {Real(m), Str("bad"), Str("3")})), 0);
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(LastMessage(), "Invalid list index for value");
    EXPECT_EQ(Num(Call("ds_map_add_list", {Real(m), Str("bad"), Real(17)})), 0);
    EXPECT_EQ(Num(Call("ds_map_add_list", {Real(m), Str("list"), Real(3)})), 1);
    EXPECT_EQ(Num(Call("ds_map_replace_list", {Real(m), Str("text"), Str("2")})), 0);  // its reader converts
    // The one error counted comes from index 17. The replace with the text "2" raised none; it
    // answered 0 because the key "text" was new.
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(Num(Call("ds_map_find_value", {Real(m), Str("list")})), 3);  // the plain index
    RValue key = Str("text");
    // Looks at the stored entry directly: the value is still a text, now with the list mark added.
    // The conversion to 2 served to check the index and did not change what was stored.
    EXPECT_EQ(DsMap_Get(int32_t(m))->Find(&key)->value.kind, KIND_STRING | KIND_FLAG_DS_LIST);
    Value_Free(&key);

    // A map is refused as its own nested value, so this built-in cannot make a map that owns
    // itself.
    EXPECT_EQ(Num(Call("ds_map_replace_map", {Real(m), Str("self"), Real(m)})), 0);
    EXPECT_EQ(LastMessage(), "Unable to use same map for replace");
    EXPECT_EQ(Num(Call("ds_map_add_map", {Real(m), Str("x"), Real(42)})), 0);
    EXPECT_EQ(LastMessage(), "Invalid map index for value");

    EXPECT_EQ(Num(Call("ds_map_exists", {Real(m), Str("k")})), 1);
    Call("ds_map_delete", {Real(m), Str("k")});
    EXPECT_EQ(Num(Call("ds_map_exists", {Real(m), Str("k")})), 0);

    // The map destroys lists 3 and 2, which its marked values name. List 0 was never stored in it
    // and survives.
    Call("ds_map_destroy", {Real(m)});
    EXPECT_EQ(g_DsLists.Get(3), nullptr);  // owned through "list"
    EXPECT_EQ(g_DsLists.Get(2), nullptr);  // owned through the marked text
    EXPECT_NE(g_DsLists.Get(int32_t(l)), nullptr);
    TakeErrors();
    Call("ds_map_destroy", {Real(m)});
    EXPECT_EQ(TakeErrors(), 0);
    // A destroyed map is an error for ds_map_size, though destroying it a second time just above
    // was silent.
    EXPECT_TRUE(IsUndefined(Call("ds_map_size", {Real(m)})));
    EXPECT_EQ(TakeErrors(), 1);
}

// Walks five text keys in both directions, then moves them to a second map through saved text and
// through a copy. The walk order depends on the hash buckets, so the test compares the two
// directions with each other and not with a fixed list.
TEST_F(DsBuiltins, MapIterationAndBuckets) {
    // The bucket count is an optional argument: ds_map_create is registered with argc 0 but uses
    // the value when one is passed.
    double m = Num(Call("ds_map_create", {Real(16)}));
    EXPECT_EQ(DsMap_Get(int32_t(m))->GetBucketCount(), 16);
    const char* keys[] = {"a", "b", "c", "d", "e"};
    for (const char* k : keys) Call("ds_map_add", {Real(m), Str(k), Real(0)});
    // Walk forward with find_next and backward with find_previous: the same order reversed.
    std::vector<std::string> forward, backward;
    // The walk stops at the first answer that is not a text, which is the undefined after the last
    // key. This works because the keys here are texts; a number key would end it early.
    for (RValue k = Call("ds_map_find_first", {Real(m)}); k.kind == KIND_STRING;) {
        forward.push_back(k.str->text);
        RValue next = Call("ds_map_find_next", {Real(m), k});
        k = next;
    }
    for (RValue k = Call("ds_map_find_last", {Real(m)}); k.kind == KIND_STRING;) {
        // Inserting at the front turns the backward walk round, so the two vectors can be compared
        // as they are.
        backward.insert(backward.begin(), k.str->text);
        RValue prev = Call("ds_map_find_previous", {Real(m), k});
        k = prev;
    }
    // Without the size check, two walks that both found nothing would count as equal.
    EXPECT_EQ(forward.size(), 5u);
    EXPECT_EQ(forward, backward);
    std::string text = Text(Call("ds_map_write", {Real(m)}));
    double copy = Num(Call("ds_map_create", {}));
    Call("ds_map_read", {Real(copy), Str(text.c_str())});
    EXPECT_EQ(Num(Call("ds_map_size", {Real(copy)})), 5);
    // The target already holds these five keys from the read, and the copy must leave the size at
    // 5.
    Call("ds_map_copy", {Real(copy), Real(m)});
    EXPECT_EQ(Num(Call("ds_map_size", {Real(copy)})), 5);
    Call("ds_map_clear", {Real(copy)});
    EXPECT_EQ(Num(Call("ds_map_empty", {Real(copy)})), 1);
}

// Covers the three ordered containers in turn, mainly their answers when empty, which differ:
// ds_queue_dequeue gives undefined, while ds_priority_delete_max gives the number 0.
TEST_F(DsBuiltins, StackQueuePriorityMembers) {
    double s = Num(Call("ds_stack_create", {}));
    // Values are pushed in argument order, so the last one, 2, ends on top.
    Call("ds_stack_push", {Real(s), Real(1), Real(2)});
    EXPECT_EQ(Num(Call("ds_stack_top", {Real(s)})), 2);
    EXPECT_EQ(Num(Call("ds_stack_pop", {Real(s)})), 2);
    EXPECT_EQ(Num(Call("ds_stack_size", {Real(s)})), 1);
    Call("ds_stack_destroy", {Real(s)});
    TakeErrors();
    // A second destroy of a stack is reported, unlike that of a list or a map.
    Call("ds_stack_destroy", {Real(s)});
    EXPECT_EQ(TakeErrors(), 1);

    double q = Num(Call("ds_queue_create", {}));
    // Enqueueing without a value is accepted silently and adds nothing, whereas ds_list_add
    // without a value is an error.
    Call("ds_queue_enqueue", {Real(q)});
    EXPECT_EQ(TakeErrors(), 0);
    Call("ds_queue_enqueue", {Real(q), Str("a"), Str("b")});
    EXPECT_EQ(Text(Call("ds_queue_head", {Real(q)})), "a");
    EXPECT_EQ(Text(Call("ds_queue_tail", {Real(q)})), "b");
    EXPECT_EQ(Text(Call("ds_queue_dequeue", {Real(q)})), "a");
    EXPECT_EQ(Num(Call("ds_queue_size", {Real(q)})), 1);
    // The C++ functions reach the same queue through the same index as the script built-ins, so
    // one can go on where the other stopped.
    EXPECT_EQ(DsQueue_Size(int32_t(q)), 1);
    RValue out = Undefined();
    DsQueue_Dequeue(int32_t(q), &out);
    EXPECT_STREQ(out.str->text, "b");
    // The dequeued text now belongs to the caller's out value and has to be released here.
    Value_Free(&out);
    EXPECT_TRUE(IsUndefined(Call("ds_queue_dequeue", {Real(q)})));

    double p = Num(Call("ds_priority_create", {}));
    RValue zero = Call("ds_priority_delete_max", {Real(p)});
    EXPECT_EQ(zero.kind, KIND_NUMBER);
    EXPECT_EQ(zero.val, 0);
    // Finding in an empty priority queue gives undefined, not the 0 that deleting gives.
    EXPECT_TRUE(IsUndefined(Call("ds_priority_find_max", {Real(p)})));
    Call("ds_priority_add", {Real(p), Str("low"), Real(1)});
    Call("ds_priority_add", {Real(p), Str("high"), Real(9)});
    EXPECT_EQ(Text(Call("ds_priority_find_max", {Real(p)})), "high");
    // Raising "low" from 1 to 10 puts it above "high" at 9, so the delete of the maximum below
    // takes "low" and leaves "high" as the only item.
    Call("ds_priority_change_priority", {Real(p), Str("low"), Real(10)});
    EXPECT_EQ(Num(Call("ds_priority_find_priority", {Real(p), Str("low")})), 10);
    EXPECT_EQ(Text(Call("ds_priority_delete_max", {Real(p)})), "low");
    EXPECT_EQ(Text(Call("ds_priority_delete_min", {Real(p)})), "high");
}

TEST_F(DsBuiltins, ReadersLegacyFlags) {
    // A legacy text holding one value (kind, real, text): legacy reading gives the text, current
    // reading takes the kind and the real.
    const char* legacyStack = "6600000001000000" "00000000" "0000000000002240" "0100000041";
    const char* legacyPriority = "F601000001000000" "00000000" "0000000000002240" "0100000041"
                                 "00000000" "0000000000002240" "0100000042";
    double s = Num(Call("ds_stack_create", {}));
    Call("ds_stack_read", {Real(s), Str(legacyStack), Real(0.7)});  // 0.7 is 0 as an integer: current mode
    EXPECT_EQ(Num(Call("ds_stack_top", {Real(s)})), 9);
    // The saved text and the stack are the same as before. Only the flag differs, so the change
    // from the number 9 to the text "A" shows that the flag selects how the text is read.
    Call("ds_stack_read", {Real(s), Str(legacyStack), Real(1)});
    EXPECT_EQ(Text(Call("ds_stack_top", {Real(s)})), "A");
    double p = Num(Call("ds_priority_create", {}));
    Call("ds_priority_read", {Real(p), Str(legacyPriority), Real(0.7)});  // a boolean: 0.7 is true
    EXPECT_EQ(Text(Call("ds_priority_find_max", {Real(p)})), "B");
}

// ds_exists must answer 0, without an error, for an empty slot, a negative index, an unknown type
// or a type whose table lacks that index. Scripts can therefore probe an index with it, where
// other members would report it.
TEST_F(DsBuiltins, ExistsAndPrecision) {
    EXPECT_EQ(Num(Call("ds_exists", {Real(0), Real(1)})), 0);
    Call("ds_map_create", {});
    EXPECT_EQ(Num(Call("ds_exists", {Real(0), Real(1)})), 1);
    // Type 7 is none of the known container types.
    EXPECT_EQ(Num(Call("ds_exists", {Real(0), Real(7)})), 0);
    EXPECT_EQ(Num(Call("ds_exists", {Real(-1), Real(1)})), 0);
    EXPECT_EQ(Num(Call("ds_exists", {Real(0), Real(2)})), 0);
    EXPECT_EQ(TakeErrors(), 0);
    // The sign is dropped, so -0.5 sets a precision of 0.5. The finds below show the effect: 10.4
    // is 0.4 away from 10 and matches, 10.6 is 0.6 away and gives -1.
    Call("ds_set_precision", {Real(-0.5)});
    EXPECT_EQ(DsPrecision, 0.5);
    double l = Num(Call("ds_list_create", {}));
    Call("ds_list_add", {Real(l), Real(10)});
    EXPECT_EQ(Num(Call("ds_list_find_index", {Real(l), Real(10.4)})), 0);
    EXPECT_EQ(Num(Call("ds_list_find_index", {Real(l), Real(10.6)})), -1);
}

// Works on one grid of 3 by 2 throughout, so the values expected late in the test depend on the
// sets, the sort and the region add before them.
TEST_F(DsBuiltins, GridMembersAndCheckedAccess) {
    double g = Num(Call("ds_grid_create", {Real(3), Real(2)}));
    EXPECT_EQ(Num(Call("ds_grid_width", {Real(g)})), 3);
    // Columns run from 0 to 2, so x 3 is the first one outside; the answer is undefined and the
    // console names the cell and the size.
    EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {Real(g), Real(3), Real(0)})));
    EXPECT_EQ(TakeConsole(), "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
    EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {Real(g), Real(-1), Real(0)})));
    EXPECT_EQ(TakeConsole(), "Grid 0, index out of bounds writing [-1,0] - size is [3,2]\n");
    EXPECT_EQ(Num(Call("ds_grid_width", {Real(12345)})), 0);
    EXPECT_EQ(LastMessage(), "Data structure with index does not exist.");

    Call("ds_grid_set", {Real(g), Real(0), Real(0), Real(3)});
    EXPECT_EQ(Num(Call("ds_grid_set_post", {Real(g), Real(0), Real(0), Real(5)})), 3);
    EXPECT_EQ(Num(Call("ds_grid_get", {Real(g), Real(0), Real(0)})), 5);
    EXPECT_EQ(Num(Call("ds_grid_set_pre", {Real(g), Real(0), Real(0), Real(6)})), 6);
    Call("ds_grid_set", {Real(g), Real(0), Real(1), Real(9)});
    // Column 0 holds 6 in row 0 and 9 in row 1; the descending sort swaps the rows.
    Call("ds_grid_sort", {Real(g), Real(0), Real(0)});  // descending by column 0
    EXPECT_EQ(Num(Call("ds_grid_get", {Real(g), Real(0), Real(0)})), 9);
    // Adds 1 to the six cells, corners included: 9 and 6 become 10 and 7, and the four cells never
    // written go from 0 to 1. The sum is 10 + 7 + 4 = 21, which the next line writes as 9 + 6 + 6.
    Call("ds_grid_add_region", {Real(g), Real(0), Real(0), Real(2), Real(1), Real(1)});
    EXPECT_EQ(Num(Call("ds_grid_get_sum", {Real(g), Real(0), Real(0), Real(2), Real(1)})), 9 + 6 + 6);
    EXPECT_EQ(Num(Call("ds_grid_get_disk_max", {Real(g), Real(0), Real(0), Real(1)})), 10);
    // The 7 is the former 6 plus 1, now in column 0 of row 1.
    EXPECT_EQ(Num(Call("ds_grid_value_x", {Real(g), Real(0), Real(0), Real(2), Real(1), Real(7)})), 0);

    // Empties the console so that the check for silence below sees only what the release-mode
    // calls print.
    TakeConsole();
    // Release mode: the fast accessors report nothing and still touch nothing outside the grid.
    DS_SetCheckedMode(false);
    EXPECT_TRUE(IsUndefined(Call("ds_grid_get", {Real(g), Real(7), Real(7)})));
    // In this mode even a grid index that names nothing is ignored, with no message and no error.
    Call("ds_grid_set", {Real(77), Real(0), Real(0), Real(1)});
    EXPECT_EQ(TakeConsole(), "");
    EXPECT_EQ(TakeErrors(), 0);
    // Turns the reports on again; the same read that was silent above now prints. Tests that
    // expect out-of-bounds lines need this mode.
    DS_SetCheckedMode(true);
    Call("ds_grid_get", {Real(g), Real(7), Real(7)});
    EXPECT_NE(TakeConsole(), "");

    std::string text = Text(Call("ds_grid_write", {Real(g)}));
    double h = Num(Call("ds_grid_create", {Real(1), Real(1)}));
    // Reading replaces the size as well as the cells: the 1 by 1 grid becomes 2 high and takes
    // over the 10 at its origin.
    Call("ds_grid_read", {Real(h), Str(text.c_str())});
    EXPECT_EQ(Num(Call("ds_grid_height", {Real(h)})), 2);
    EXPECT_EQ(Num(Call("ds_grid_get", {Real(h), Real(0), Real(0)})), 10);
}

// Checks the accessors that take plain integers and pass values through pointers. They follow the
// same bounds rule as the built-ins, with their own wording for reads and writes.
TEST_F(DsBuiltins, GridAccessorsOfCompiledCode) {
    int32_t g = DsGrid_Create(2, 2);
    RValue v = Real(4), out = Undefined();
    DsGrid_SetForCode(g, 1, 1, &v);
    DsGrid_GetForCode(&out, g, 1, 1);
    EXPECT_EQ(out.val, 4);
    // The out value still held 4 from the read before, so undefined here shows that a read outside
    // the grid overwrites it.
    DsGrid_GetForCode(&out, g, -1, 0);
    EXPECT_EQ(out.kind, KIND_UNDEFINED);
    EXPECT_EQ(TakeConsole(), "Grid 0, index out of bounds reading [-1,0] - size is [2,2]\n");
    // With a width of 2, column 2 is the first outside, and the write is reported on the console.
    DsGrid_SetForCode(g, 2, 0, &v);
    EXPECT_EQ(TakeConsole(), "Grid 0, index out of bounds writing [2,0] - size is [2,2]\n");
}

}  // namespace
