/** A failure the account service answered: its error text and the HTTP status. */
export class ApiError extends Error {
  readonly error: string;
  readonly status: number;

  constructor(error: string, status: number) {
    super(error);
    this.name = "ApiError";
    this.error = error;
    this.status = status;
  }
}
