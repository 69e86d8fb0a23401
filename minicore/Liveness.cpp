// The count of the core's live objects by kind, and the retired memory that catches a double
// release.
#include "minicore/Liveness.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace MiniCore {

namespace {

constexpr const char* kKindNames[kObjectKindCount] = {"map", "node", "frame", "core", "script", "function", "plane"};
constexpr size_t kRetiredKept = 4096;

// The lock, the books and the graveyard are never destroyed, like the request pool's threads: a
// request still finishing while the program ends releases its node and frame on a worker thread after
// the static destructors have run, and must find them intact rather than report a live object as
// released twice (or write into freed memory). Retired objects stay reachable, so they are no leak.

// One lock for the books and the graveyard: objects are made and released on the worker threads too.
// Recursive, because retiring an object may destroy an older one whose destructor releases more.
std::recursive_mutex& TheLock()
{
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

struct Books {
    std::unordered_set<const void*> alive[kObjectKindCount];
    int doubleReleases = 0;
};

Books& TheBooks()
{
    static Books* books = new Books;
    return *books;
}

struct RetiredObject {
    void* object;
    void (*destroy)(void*);
};

struct Graveyard {
    std::deque<RetiredObject> objects;
};

Graveyard& TheGraveyard()
{
    static Graveyard* graveyard = new Graveyard;
    return *graveyard;
}

} // namespace

void NoteCreated(ObjectKind kind, const void* object)
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    TheBooks().alive[static_cast<int>(kind)].insert(object);
}

void NoteReleased(ObjectKind kind, const void* object)
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    TheBooks().alive[static_cast<int>(kind)].erase(object);
}

bool ConfirmAlive(ObjectKind kind, const void* object, const char* operation)
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    Books& books = TheBooks();
    if (books.alive[static_cast<int>(kind)].count(object) == 1)
        return true;
    ++books.doubleReleases;
    std::fprintf(stderr, "minicore: %s(%p): the %s is not alive (released twice?)\n", operation, object,
                 kKindNames[static_cast<int>(kind)]);
    return false;
}

void ReportDoubleRelease(ObjectKind kind, const void* object, const char* operation)
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    ++TheBooks().doubleReleases;
    std::fprintf(stderr, "minicore: %s(%p): the %s was already released by its owner\n", operation, object,
                 kKindNames[static_cast<int>(kind)]);
}

int LiveCount(ObjectKind kind)
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    return static_cast<int>(TheBooks().alive[static_cast<int>(kind)].size());
}

int DoubleReleaseCount()
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    return TheBooks().doubleReleases;
}

void RetireErased(void* object, void (*destroy)(void*))
{
    std::lock_guard<std::recursive_mutex> guard(TheLock());
    Graveyard& graveyard = TheGraveyard();
    graveyard.objects.push_back({object, destroy});
    if (graveyard.objects.size() > kRetiredKept) {
        graveyard.objects.front().destroy(graveyard.objects.front().object);
        graveyard.objects.pop_front();
    }
}

} // namespace MiniCore
