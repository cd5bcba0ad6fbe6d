"""The exceptions every function of the package raises for a caller's error, and its warning."""


class ToolboxError(Exception):
    """An error of creeptoolbox.

    ``identifier`` is the toolbox's identifier of the error, the one the
    MATLAB and Octave functions give it (``"MyToolbox:arg:count"``, ...);
    the message says which argument is wrong and what was expected.
    """

    def __init__(self, message, identifier):
        super().__init__(message)
        self.identifier = identifier

    def __reduce__(self):
        return type(self), (str(self), self.identifier)


class ToolboxValueError(ToolboxError, ValueError):
    """An argument holds a value, length, shape or size the function refuses."""


class ToolboxTypeError(ToolboxError, TypeError):
    """An argument is not of the kind the function takes (identifier ``MyToolbox:arg:type``)."""


class ToolboxWarning(UserWarning):
    """A warning of creeptoolbox (``warnings.warn``), such as a fit's
    verdict on the record or the model.

    ``identifier`` is the identifier the MATLAB and Octave functions give
    the same warning (``"MyToolbox:fit:misfit"``, ...). Silence them all
    with ``warnings.simplefilter("ignore", ToolboxWarning)``, or one by its
    message's start (``warnings.filterwarnings("ignore", "fit_creep: the
    input turns back", ToolboxWarning)``).
    """

    def __init__(self, message, identifier):
        super().__init__(message)
        self.identifier = identifier

    def __reduce__(self):
        return type(self), (str(self), self.identifier)
