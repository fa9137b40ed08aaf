import { useRef, useState } from "react";

/**
 * A form's busy flag and its submit: `run` does the work unless a submission is still
 * running (two quick presses send once), and shows the form busy meanwhile.
 */
export function useSubmitting(): [boolean, (work: () => Promise<void>) => Promise<void>] {
  const [submitting, setSubmitting] = useState(false);
  const running = useRef(false);
  const run = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setSubmitting(true);
    try {
      await work();
    } finally {
      running.current = false;
      setSubmitting(false);
    }
  };
  return [submitting, run];
}
