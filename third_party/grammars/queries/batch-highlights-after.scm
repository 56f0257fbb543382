; Appended to the package's highlights: command switches such as /b are attributes.
(command_option) @attribute
