#pragma once

// Saved state comes from anywhere, but JUCE's XML parser recurses once per
// nesting level (a few kilobytes of "<a><a><a>..." overflow the stack), goes on
// parsing after most errors, loops forever on text after a processing
// instruction inside an element, expands entities from a document type
// declaration, and turns many distinct names into quadratic work. The plug-in
// itself writes a few hundred bytes: one root, one level of PARAM children, no
// declarations. So before parsing, refuse text larger than 64 KiB or not valid
// UTF-8, and scan the characters exactly as the parser will decode them with a
// strict subset of its grammar: elements nested at most 64 deep; attributes as
// name="value" or name='value', each name once per element; only the five
// predefined and the numeric character references; comments and CDATA
// sections; processing instructions outside the root element only. Anything
// else (a <!DOCTYPE or <!ENTITY declaration, stray characters inside a tag, ...)
// is refused. The scan takes time linear in the length of the text, apart from
// a set of each element's attribute names.
//
// Returns false for a state blob that must not reach the parser, true otherwise
// (including blobs that getXmlFromBinary refuses by itself).
bool isStateTextSafeToParse (const void* data, int sizeInBytes);
