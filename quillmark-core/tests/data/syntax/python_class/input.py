class Greeter:
    def greet(self, name):
        def inner():
            return "hi"
        return inner()

def main():
    x = [1,
         2]
    return None
