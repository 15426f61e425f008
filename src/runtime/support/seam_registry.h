// seam_registry.h - the one registry of seams: every hook, service or handler that a lower layer
// owns and a higher one installs at start-up is declared through it, so that each seam is a row
// the start-up check can walk. A seam's storage is a Seam<T> (a function pointer, or a struct of
// them whose every pointer member counts) or, where the storage cannot be one (a slot of a
// table, a member of a larger record), a SeamCheck row beside it that answers whether it is
// filled. Rows join the registry when their storage is constructed and leave it when it goes.
// A Seam is made while the process's statics are: a seam installed from another file's static
// initialisation must stay a plain pointer with a SeamCheck row beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// When a start-up must have filled the seam.
enum class SeamNeed : uint8_t {
    kAlways,    // every start-up, headless or not
    kWindowed,  // a start-up with a window and a graphics device (a headless run shows nothing)
    kOptional,  // an observer, or an override of a working default: may stay empty
};

class SeamRow {
public:
    // `empty` answers what of the storage is still empty ("" when it is filled).
    using EmptyFn = std::string (*)(const SeamRow& row);
    SeamRow(const char* name, SeamNeed need, EmptyFn empty, const void* storage);
    ~SeamRow();
    SeamRow(const SeamRow&) = delete;
    SeamRow& operator=(const SeamRow&) = delete;

    const char* Name() const { return name_; }
    SeamNeed Need() const { return need_; }
    const void* Storage() const { return storage_; }
    std::string Empty() const { return empty_(*this); }
    const SeamRow* Next() const { return next_; }
    // The first row of the registry (rows in no particular order).
    static const SeamRow* First();

private:
    const char* name_;
    SeamNeed need_;
    EmptyFn empty_;
    const void* storage_;
    SeamRow* next_ = nullptr;
    SeamRow* previous_ = nullptr;
};

// Every row a start-up of the kind given must have filled and has not, as "name" or
// "name: what is empty".
std::vector<std::string> SeamRegistry_EmptyRows(bool windowed);

namespace seam_detail {

// Stands for any member in an aggregate initialisation, to count the members.
struct AnyMember {
    template <class U>
    operator U() const;
};

template <class T, size_t... I>
constexpr bool InitialisableWith(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyMember{})...}; };
}

template <class T, size_t N = 0>
constexpr size_t MemberCount() {
    if constexpr (N > 48) return N;
    else if constexpr (!InitialisableWith<T>(std::make_index_sequence<N + 1>{})) return N;
    else return MemberCount<T, N + 1>();
}

// The pointer members of `hooks` (function and object pointers) in declaration order: `visit`
// gets each one's offset and whether it is set. Other members (counts, flags) are not seams.
template <class T, class Visit>
void VisitPointers(const T& hooks, Visit&& visit) {
    const auto* base = reinterpret_cast<const char*>(&hooks);
    auto one = [&](const auto& member) {
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_pointer_v<M>)
            visit(size_t(reinterpret_cast<const char*>(&member) - base), member != nullptr);
    };
    auto all = [&](const auto&... members) { (one(members), ...); };
    constexpr size_t n = MemberCount<T>();
#define SEAM_MEMBERS(count, ...)            \
    if constexpr (n == count) {             \
        const auto& [__VA_ARGS__] = hooks;  \
        all(__VA_ARGS__);                   \
    }
    SEAM_MEMBERS(1, a1)
    SEAM_MEMBERS(2, a1, a2)
    SEAM_MEMBERS(3, a1, a2, a3)
    SEAM_MEMBERS(4, a1, a2, a3, a4)
    SEAM_MEMBERS(5, a1, a2, a3, a4, a5)
    SEAM_MEMBERS(6, a1, a2, a3, a4, a5, a6)
    SEAM_MEMBERS(7, a1, a2, a3, a4, a5, a6, a7)
    SEAM_MEMBERS(8, a1, a2, a3, a4, a5, a6, a7, a8)
    SEAM_MEMBERS(9, a1, a2, a3, a4, a5, a6, a7, a8, a9)
    SEAM_MEMBERS(10, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10)
    SEAM_MEMBERS(11, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11)
    SEAM_MEMBERS(12, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12)
    SEAM_MEMBERS(13, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13)
    SEAM_MEMBERS(14, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14)
    SEAM_MEMBERS(15, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15)
    SEAM_MEMBERS(16, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16)
    SEAM_MEMBERS(17, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17)
    SEAM_MEMBERS(18, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18)
    SEAM_MEMBERS(19, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19)
    SEAM_MEMBERS(20, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20)
    SEAM_MEMBERS(21, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21)
    SEAM_MEMBERS(22, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22)
    SEAM_MEMBERS(23, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23)
    SEAM_MEMBERS(24, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24)
    SEAM_MEMBERS(25, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25)
    SEAM_MEMBERS(26, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26)
    SEAM_MEMBERS(27, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26, a27)
    SEAM_MEMBERS(28, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26, a27, a28)
    SEAM_MEMBERS(29, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26, a27, a28, a29)
    SEAM_MEMBERS(30, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26, a27, a28, a29, a30)
    SEAM_MEMBERS(31, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26, a27, a28, a29, a30, a31)
    SEAM_MEMBERS(32, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22,
                 a23, a24, a25, a26, a27, a28, a29, a30, a31, a32)
#undef SEAM_MEMBERS
    static_assert(n <= 32, "a hook struct of more than 32 members: split it or extend the visitor");
}

// The offset of a member, from a value-initialised object of its struct.
template <class T, class M>
size_t MemberOffset(M T::*member) {
    static const T probe{};
    return size_t(reinterpret_cast<const char*>(&(probe.*member)) - reinterpret_cast<const char*>(&probe));
}

std::string DescribeEmptyMembers(const std::vector<size_t>& emptyMembers, size_t memberCount);

}  // namespace seam_detail

// A seam: a function pointer (Seam<Fn>) or a struct of hooks (Seam<Hooks>, used as the struct
// itself). Declared with the name of what installs it and the start-ups that must have filled it;
// a struct's members that may stay empty are named after the need.
template <class T, bool = std::is_pointer_v<T>>
class Seam;

template <class Fn>
class Seam<Fn, true> {
public:
    explicit Seam(const char* name, SeamNeed need = SeamNeed::kAlways) : row_(name, need, &Empty, &fn_) {}
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam& other) {
        fn_ = other.fn_;
        return *this;
    }
    Seam& operator=(Fn fn) {
        fn_ = fn;
        return *this;
    }
    operator Fn() const { return fn_; }
    Fn Get() const { return fn_; }
    // A seam that holds an object (a provider, a source) is used as the pointer.
    Fn operator->() const { return fn_; }
    decltype(auto) operator*() const { return *fn_; }

private:
    static std::string Empty(const SeamRow& row) { return *static_cast<const Fn*>(row.Storage()) ? "" : "empty"; }
    Fn fn_ = nullptr;
    SeamRow row_;
};

template <class Hooks>
class Seam<Hooks, false> : public Hooks {
public:
    template <class... Members>
    explicit Seam(const char* name, SeamNeed need = SeamNeed::kAlways, Members Hooks::*... optional)
        : Hooks(), row_(name, need, &Empty, static_cast<const Hooks*>(this)) {
        (optional_.push_back(seam_detail::MemberOffset(optional)), ...);
    }
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam& other) {
        Hooks::operator=(other);
        return *this;
    }
    Seam& operator=(const Hooks& hooks) {
        Hooks::operator=(hooks);
        return *this;
    }

private:
    static std::string Empty(const SeamRow& row) {
        const auto* self = static_cast<const Seam*>(static_cast<const Hooks*>(row.Storage()));
        std::vector<size_t> empty;
        size_t index = 0;
        seam_detail::VisitPointers(*static_cast<const Hooks*>(self), [&](size_t offset, bool set) {
            bool optional = false;
            for (size_t o : self->optional_) optional = optional || o == offset;
            if (!set && !optional) empty.push_back(index);
            ++index;
        });
        return seam_detail::DescribeEmptyMembers(empty, index);
    }
    SeamRow row_;
    std::vector<size_t> optional_;
};

// A row for storage that cannot be a Seam (a table's slots, a member of a record that is not
// only hooks): `filled` answers whether start-up filled it.
class SeamCheck {
public:
    SeamCheck(const char* name, SeamNeed need, bool (*filled)()) : filled_(filled), row_(name, need, &Empty, this) {}
    SeamCheck(const SeamCheck&) = delete;
    SeamCheck& operator=(const SeamCheck&) = delete;

private:
    static std::string Empty(const SeamRow& row) {
        return static_cast<const SeamCheck*>(row.Storage())->filled_() ? "" : "empty";
    }
    bool (*filled_)();
    SeamRow row_;
};
