module M
  class C
    def run
      puts "x"
    end
  end
end
