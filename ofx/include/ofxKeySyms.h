#ifndef PENDREL_OFX_KEYSYMS_H
#define PENDREL_OFX_KEYSYMS_H
/*
 * Properties of the OpenFX key actions. The published names keep their
 * leading "k" in the string itself.
 *
 * Written for Pendrel; names and values follow the published OpenFX standard.
 * The key symbol values themselves come with the interact host.
 */

#define kOfxPropKeySym "kOfxPropKeySym"
#define kOfxPropKeyString "kOfxPropKeyString"

#endif /* PENDREL_OFX_KEYSYMS_H */
