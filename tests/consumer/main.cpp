// A program written as a user of the installed library would write it.
#include <cstdio>

#include "nubo/Basic/Pointer.h"

struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

int main() {
    {
        nubo::Ptr<Counted> first = new Counted;
        nubo::Ptr<Counted> second = first;
        if (!(first == second) || Counted::alive != 1)
            return 1;
    }
    if (Counted::alive != 0)
        return 1;
    std::puts("consumer ok");
    return 0;
}
