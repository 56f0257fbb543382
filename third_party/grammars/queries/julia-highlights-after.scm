; Appended to the package's highlights: the name a module declares.
(module_definition name: (identifier) @module)
