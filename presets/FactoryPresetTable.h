#pragma once

#include "Parameters.h"

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

//==============================================================================
/** One factory preset: its name and every parameter's value, in the parameter's
    own unit, with the value's text as the table writes it ("100", "-24") for the
    tools that pass it on. */
struct FactoryPreset
{
    std::string name;
    ToneSettings settings;
    std::string text[numParameters]; // in the order of parameterTable
};

/** What is wrong with a table, naming the table, the row and the value. */
struct FactoryPresetTableError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Reads the factory presets' table (presets/factory-presets.csv): lines that
    start with # are comments and blank lines are skipped; the first row is
    "name" and the parameter IDs, each once; every further row is a preset, its
    name a file name on every system and unique, and a value for every
    parameter, a number inside the parameter's range and on its steps. This is
    the one reader of the table: the VST 3 and LV2 presets and the tests all
    take its presets. Throws FactoryPresetTableError on anything else, and on a
    table without presets. */
std::vector<FactoryPreset> readFactoryPresets (std::istream& table, const std::string& tableName);

/** The same, from the file at path. */
std::vector<FactoryPreset> readFactoryPresets (const std::string& path);
