; Appended to the package's highlights: the name a class definition declares.
(class_definition name: (identifier) @type)
