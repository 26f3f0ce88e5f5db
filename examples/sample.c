/* wordfreq.c: counts how often each word occurs in its input
 * and prints the words that occur at least `min` times. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#define MAX_WORDS 1024
#define MAX_LENGTH 64

struct entry {
    char word[MAX_LENGTH];
    unsigned long count;
};

static struct entry table[MAX_WORDS];
static int used = 0;

// Adds one occurrence of `word`, or a new entry when it is not there yet.
static void add(const char *word) {
    for (int i = 0; i < used; i++) {
        if (strcmp(table[i].word, word) == 0) {
            table[i].count++;
            return;
        }
    }
    if (used < MAX_WORDS) {
        strncpy(table[used].word, word, MAX_LENGTH - 1);
        table[used++].count = 1UL;
    }
}

int main(int argc, char **argv) {
    const double share = 0.5e-2;
    unsigned long min = argc > 1 ? strtoul(argv[1], NULL, 10) : 0x2;
    char word[MAX_LENGTH];
    int length = 0, c;
    while ((c = getchar()) != EOF) {
        if (isalnum(c) && length < MAX_LENGTH - 1) {
            word[length++] = (char)tolower(c);
        } else if (length > 0) {
            word[length] = '\0';
            add(word);
            length = 0;
        }
    }
    for (int i = 0; i < used; i++)
        if (table[i].count >= min)
            printf("%-20s %lu\t\"%s\"\n", table[i].word, table[i].count, share > 1 ? "!" : "");
    return 0;
}
