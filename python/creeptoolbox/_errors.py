"""The exceptions every function of the package raises for a caller's error, and its warning."""


class ToolboxError(Exception):
    """An error of creeptoolbox.

    Parameters
    ----------
    message : str
        The message: which argument is wrong and what was expected.
    identifier : str
        The toolbox's identifier of the error.

    Attributes
    ----------
    identifier : str
        The toolbox's identifier of the error, the one the MATLAB and Octave
        functions give it (``"MyToolbox:arg:count"``, ...).
    """

    def __init__(self, message, identifier):
        super().__init__(message)
        self.identifier = identifier

    def __reduce__(self):
        return type(self), (str(self), self.identifier)


class ToolboxValueError(ToolboxError, ValueError):
    """An argument holds a value, length, shape or size the function refuses.

    Attributes
    ----------
    identifier : str
        The toolbox's identifier of the error, as for ToolboxError.
    """


class ToolboxTypeError(ToolboxError, TypeError):
    """An argument is not of the kind the function takes.

    Attributes
    ----------
    identifier : str
        The toolbox's identifier of the error, ``MyToolbox:arg:type``.
    """


class ToolboxWarning(UserWarning):
    """A warning of creeptoolbox (``warnings.warn``), such as a fit's verdict on the record or the model.

    Parameters
    ----------
    message : str
        The warning's text.
    identifier : str
        The toolbox's identifier of the warning.

    Attributes
    ----------
    identifier : str
        The identifier the MATLAB and Octave functions give the same warning
        (``"MyToolbox:fit:misfit"``, ...).

    Notes
    -----
    Silence them all with ``warnings.simplefilter("ignore", ToolboxWarning)``,
    or one by its message's start (``warnings.filterwarnings("ignore",
    "fit_creep: the input turns back", ToolboxWarning)``).
    """

    def __init__(self, message, identifier):
        super().__init__(message)
        self.identifier = identifier

    def __reduce__(self):
        return type(self), (str(self), self.identifier)
