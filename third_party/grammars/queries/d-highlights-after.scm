; Appended to the package's highlights: the name a module declares.
(module_declaration (module_fqn) @module)
