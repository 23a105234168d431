/* Compiles the plug-in header as strict C99: its layout checks must work
   without C11's _Static_assert. */
#include "kavo/KavoPlugin.h"

int KvHeaderCheckC99(void);
int KvHeaderCheckC99(void) { return (int)sizeof(tagKavoAPI); }
