"""The one error type a user can fix: its message is one line, shown as it stands (exit 2)."""


class BatchError(Exception):
    pass
