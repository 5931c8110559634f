/*
 * Defines the global translation table pointer, null until a table is installed.
 */
#include "kernel/MTranslator.h"

MTranslator* MTranslator::Translator = nullptr;
