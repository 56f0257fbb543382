; Appended to the package's highlights: the names of record and class fields.
(declField name: (identifier) @property)
