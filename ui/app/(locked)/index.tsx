import { StackPlaceholder } from "@/screens/Placeholder";

export default function FreeUsageExceededScreen() {
  return <StackPlaceholder titleKey="freeUsageExceeded.title" testID="screen-locked" />;
}
