import { StackPlaceholder } from "@/screens/Placeholder";

export default function AssignEmailScreen() {
  return <StackPlaceholder titleKey="assignEmail.title" testID="screen-assign-email" />;
}
