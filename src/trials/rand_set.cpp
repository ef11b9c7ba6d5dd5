/*
 * Shuffles the whole trial table using the program's shared sort-key source.
 */
#include "app/main_window.h"
#include "trials/shuffle.h"

void start::rand_set()
{
    shuffleTable(*this, sortKeySource());
}
